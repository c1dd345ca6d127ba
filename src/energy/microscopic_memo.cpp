/*
 * Looks each request up by its bits in a mutex-guarded map, and on a miss runs the computation and
 * stores its result. Either way the records reach the sink, replayed or fresh. The lock is held
 * only for lookup and insertion, so memos sharing a store compute in parallel.
 */
#include "energy/microscopic_memo.hpp"

#include <bit>
#include <utility>

namespace emass {

MicroscopicResults::Key MicroscopicResults::keyOf(const MicroscopicRequest& r) {
    Key key{};
    std::size_t k = 0;
    for (double MicroscopicRequest::* m : kMicroscopicRequestReals) key[k++] = std::bit_cast<std::uint64_t>(r.*m);
    for (int MicroscopicRequest::* m : kMicroscopicRequestIntegers) {
        // Sign extension keeps different ints different: -1 becomes 64 one bits.
        key[k++] = static_cast<std::uint64_t>(static_cast<std::int64_t>(r.*m));
    }
    return key;
}

std::optional<MicroscopicResults::Entry> MicroscopicResults::find(const Key& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto found = entries_.find(key); found != entries_.end()) return found->second;
    return std::nullopt;
}

void MicroscopicResults::store(const Key& key, Entry entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    // At capacity 4096, the store that finds 4096 entries leaves just its own.
    if (entries_.size() >= capacity_) entries_.clear();
    // emplace leaves an existing entry for the key untouched.
    entries_.emplace(key, std::move(entry));
}

MicroscopicMemo::MicroscopicMemo(MicroscopicComputation compute, EventSink& records, std::size_t capacity)
    : MicroscopicMemo(std::move(compute), records, std::make_shared<MicroscopicResults>(capacity)) {}

MicroscopicMemo::MicroscopicMemo(MicroscopicComputation compute, EventSink& records,
                                 std::shared_ptr<MicroscopicResults> shared)
    : compute_(std::move(compute)), sink_(&records), results_(std::move(shared)) {}

double MicroscopicMemo::operator()(const MicroscopicRequest& request) {
    ++requests_;
    const MicroscopicResults::Key key = MicroscopicResults::keyOf(request);
    if (const std::optional<MicroscopicResults::Entry> found = results_->find(key)) {
        for (const CalculationEvent& e : found->records) sink_->note(e);
        return found->result;
    }

    // Drops what a throwing or moved-from run left; this buffer is unlocked, so each thread needs
    // its own memo.
    records_.clear();
    double result = 0.0;
    try {
        result = compute_(request, records_);
    } catch (...) {
        records_.passTo(*sink_);
        throw;
    }
    ++computed_;
    records_.passTo(*sink_);
    // Moving empties the buffer, so the sink is served first.
    results_->store(key, MicroscopicResults::Entry{result, std::move(records_.events)});
    return result;
}

}  // namespace emass
