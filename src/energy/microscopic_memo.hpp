#pragma once
// Reuse of microscopic results for repeated requests. The shape searches
// evaluate the same shape more than once (the start of every line search is
// the point the previous search ended on, and a search ends with one more
// evaluation at its minimum); the microscopic calls of such a shape are the
// same requests, bit for bit, and their results are the same. A memo answers
// a repeated request from the first computation of it, and gives the records
// that computation noted (core/calculation_events.hpp) again, so that its
// sink sees what it would see if the request had been computed once more.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "energy/total_energy.hpp"

namespace emass {

// A microscopic computation that notes its records in `records`.
// It must be a function of the request alone (nothing carried between calls).
using MicroscopicComputation = std::function<double(const MicroscopicRequest&, EventSink& records)>;

// The remembered results of microscopic requests, which several memos (each
// with its own computation and sink, in threads of their own) may share:
// the shape searches of one nucleus that run side by side then reuse each
// other's results as they do when they run one after the other. Two memos
// that compute the same request at the same time both compute it; the
// results are the same bits, and the first one stored stays.
class MicroscopicResults {
public:
    // Requests remembered at most; when the store is full it starts afresh.
    static constexpr std::size_t kDefaultCapacity = 4096;

    // The bits of every real of the request and its integers (the lists of
    // core/microscopic_request.hpp): only an identical request is a repeat
    // (0.0 and -0.0 are different requests).
    using Key = std::array<std::uint64_t, kMicroscopicRequestMembers>;
    struct Entry {
        double result;
        std::vector<CalculationEvent> records;  // what the computation noted, in order
    };
    static Key keyOf(const MicroscopicRequest& request);

    explicit MicroscopicResults(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    std::optional<Entry> find(const Key& key) const;
    void store(const Key& key, Entry entry);

private:
    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::map<Key, Entry> entries_;
};

class MicroscopicMemo {
public:
    static constexpr std::size_t kDefaultCapacity = MicroscopicResults::kDefaultCapacity;

    // The records of every request, computed or remembered, go to `records`.
    MicroscopicMemo(MicroscopicComputation compute, EventSink& records,
                    std::size_t capacity = kDefaultCapacity);
    // A memo whose remembered results are `shared` with other memos.
    MicroscopicMemo(MicroscopicComputation compute, EventSink& records,
                    std::shared_ptr<MicroscopicResults> shared);

    // The result of the request: computed the first time, remembered after.
    // A computation that throws is not remembered; its records reach the
    // sink before the exception passes on.
    double operator()(const MicroscopicRequest& request);

    long long requests() const { return requests_; }  // calls of operator()
    long long computed() const { return computed_; }  // of them, computed afresh

private:
    MicroscopicComputation compute_;
    EventSink* sink_;
    std::shared_ptr<MicroscopicResults> results_;
    EventList records_;  // of the computation under way
    long long requests_ = 0;
    long long computed_ = 0;
};

}  // namespace emass
