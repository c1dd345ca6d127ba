#pragma once
// Reuse of microscopic results for repeated requests. The shape searches
// evaluate the same shape more than once (the start of every line search is
// the point the previous search ended on, and a search ends with one more
// evaluation at its minimum); the microscopic calls of such a shape are the
// same requests, bit for bit, and their results are the same. A memo answers
// a repeated request from the first computation of it, and writes the console
// records that computation wrote again, so that the console is what it would
// be if the request had been computed once more.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "energy/total_energy.hpp"

namespace emass {

// A microscopic computation that writes its console records to `records`.
// It must be a function of the request alone (nothing carried between calls).
using MicroscopicComputation = std::function<double(const MicroscopicRequest&, std::ostream& records)>;

// The remembered results of microscopic requests, which several memos (each
// with its own computation and console, in threads of their own) may share:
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
        std::string records;  // what the computation wrote to the console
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

    MicroscopicMemo(MicroscopicComputation compute, std::ostream& console,
                    std::size_t capacity = kDefaultCapacity);
    // A memo whose remembered results are `shared` with other memos.
    MicroscopicMemo(MicroscopicComputation compute, std::ostream& console,
                    std::shared_ptr<MicroscopicResults> shared);

    // The result of the request: computed the first time, remembered after.
    // A computation that throws is not remembered; its records reach the
    // console before the exception passes on.
    double operator()(const MicroscopicRequest& request);

    long long requests() const { return requests_; }  // calls of operator()
    long long computed() const { return computed_; }  // of them, computed afresh

private:
    MicroscopicComputation compute_;
    std::ostream* console_;
    std::shared_ptr<MicroscopicResults> results_;
    std::ostringstream records_;
    long long requests_ = 0;
    long long computed_ = 0;
};

}  // namespace emass
