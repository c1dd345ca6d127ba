#include "energy/microscopic_memo.hpp"

#include <bit>
#include <utility>

namespace emass {

MicroscopicMemo::MicroscopicMemo(MicroscopicComputation compute, std::ostream& console, std::size_t capacity)
    : compute_(std::move(compute)), console_(&console), capacity_(capacity) {}

MicroscopicMemo::Key MicroscopicMemo::keyOf(const MicroscopicRequest& r) {
    return {std::bit_cast<std::uint64_t>(r.A),
            std::bit_cast<std::uint64_t>(r.Z),
            std::bit_cast<std::uint64_t>(r.beta2),
            std::bit_cast<std::uint64_t>(r.beta3),
            std::bit_cast<std::uint64_t>(r.beta4),
            std::bit_cast<std::uint64_t>(r.beta5),
            std::bit_cast<std::uint64_t>(r.beta6),
            std::bit_cast<std::uint64_t>(r.depth),
            std::bit_cast<std::uint64_t>(r.radius),
            std::bit_cast<std::uint64_t>(r.diffuseness),
            std::bit_cast<std::uint64_t>(r.spinOrbitLambda),
            static_cast<std::uint64_t>(static_cast<std::int64_t>(r.kind))};
}

double MicroscopicMemo::operator()(const MicroscopicRequest& request) {
    ++requests_;
    const Key key = keyOf(request);
    if (const auto found = entries_.find(key); found != entries_.end()) {
        if (!found->second.records.empty()) *console_ << found->second.records;
        return found->second.result;
    }

    records_.str(std::string());
    records_.clear();
    double result = 0.0;
    try {
        result = compute_(request, records_);
    } catch (...) {
        *console_ << records_.str();
        throw;
    }
    ++computed_;
    std::string records = records_.str();
    if (!records.empty()) *console_ << records;
    if (entries_.size() >= capacity_) entries_.clear();
    entries_.emplace(key, Entry{result, std::move(records)});
    return result;
}

}  // namespace emass
