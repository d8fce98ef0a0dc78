// childlist: the ordered list of a node's children, owning them. Most nodes have exactly one
// child (the rope is a chain), so one child lives inline with no allocation; more spill into a
// growable array used as a queue, so that appending at the end and removing at the front are
// both amortised O(1) and iteration walks contiguous memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

template <class T>
class childlist {
  public:
    using value_type = std::unique_ptr<T>;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    childlist() = default;
    ~childlist() {
        clear();
        delete[] many_;
    }
    childlist(const childlist&) = delete;
    childlist& operator=(const childlist&) = delete;

    bool empty() const { return head_ == tail_; }
    std::size_t size() const { return tail_ - head_; }

    iterator begin() { return data() + head_; }
    iterator end() { return data() + tail_; }
    const_iterator begin() const { return data() + head_; }
    const_iterator end() const { return data() + tail_; }

    /// The oldest child. The list must not be empty.
    value_type& front() { return data()[head_]; }
    const value_type& front() const { return data()[head_]; }
    /// The newest child. The list must not be empty.
    value_type& back() { return data()[tail_ - 1]; }
    const value_type& back() const { return data()[tail_ - 1]; }

    /// Appends `child` at the end and returns it.
    value_type& push_back(value_type child) {
        if (tail_ == capacity_) makeroom();
        value_type& slot = data()[tail_++];
        slot = std::move(child);
        return slot;
    }
    value_type& emplace_back(value_type child) { return push_back(std::move(child)); }

    /// Removes and destroys the oldest child. The list must not be empty.
    void pop_front() {
        data()[head_++].reset();
        if (head_ == tail_) head_ = tail_ = 0;
    }

    /// Removes and destroys every child.
    void clear() {
        for (value_type& c : *this) c.reset();
        head_ = tail_ = 0;
    }

  private:
    value_type* data() { return capacity_ > 1 ? many_ : &one_; }
    const value_type* data() const { return capacity_ > 1 ? many_ : &one_; }

    /// Called when the end is reached: slide the queue down if at least half of it is free
    /// at the front, otherwise move it into an array twice as large.
    void makeroom() {
        const std::uint32_t count = tail_ - head_;
        value_type* from = data();
        value_type* to = from;
        if (head_ == 0 || count > capacity_ / 2) {
            capacity_ = capacity_ < 4 ? 4 : capacity_ * 2;
            to = new value_type[capacity_];
        }
        for (std::uint32_t i = 0; i < count; ++i) to[i] = std::move(from[head_ + i]);
        if (to != from && from == many_) delete[] many_;
        many_ = to;
        head_ = 0;
        tail_ = count;
    }

    value_type one_;             // the only child while capacity_ is 1
    value_type* many_ = nullptr; // the queue once a second child came
    std::uint32_t head_ = 0, tail_ = 0, capacity_ = 1;
};
