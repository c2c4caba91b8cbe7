// The memory an HTTP server may hold for request bodies at once, shared by
// all its connections. A connection takes the announced length of a large
// body before it reads a byte of it and holds the lease until its request is
// done, so the bodies in memory never add up past the budget however many
// peers announce 16 MiB.
//
// Thread-safe: the reading thread takes leases, worker threads drop them.
// The budget must outlive every lease taken from it.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

namespace carbunex {

class BodyBudget {
 public:
  explicit BodyBudget(std::size_t capacity) : capacity_(capacity) {}
  BodyBudget(const BodyBudget&) = delete;
  BodyBudget& operator=(const BodyBudget&) = delete;

  // A share of the budget, given back when it is dropped.
  class Lease {
   public:
    Lease(Lease&& o) noexcept : budget_(std::exchange(o.budget_, nullptr)), bytes_(o.bytes_) {}
    Lease& operator=(Lease&& o) noexcept {
      if (this != &o) {
        release();
        budget_ = std::exchange(o.budget_, nullptr);
        bytes_ = o.bytes_;
      }
      return *this;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { release(); }

    std::size_t bytes() const { return bytes_; }

   private:
    friend class BodyBudget;
    Lease(BodyBudget* b, std::size_t bytes) : budget_(b), bytes_(bytes) {}
    void release() {
      if (budget_ != nullptr) budget_->give_back(bytes_);
      budget_ = nullptr;
    }
    BodyBudget* budget_;
    std::size_t bytes_;
  };

  // The lease, or none when that much is not free now.
  std::optional<Lease> try_take(std::size_t bytes);

  std::size_t capacity() const { return capacity_; }
  std::size_t in_use() const;
  // The most ever leased at once.
  std::size_t peak() const;

 private:
  void give_back(std::size_t bytes);

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::size_t in_use_ = 0;
  std::size_t peak_ = 0;
};

}  // namespace carbunex
