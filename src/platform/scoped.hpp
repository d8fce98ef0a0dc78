// Installing a program-wide "current" object for one scope.
#pragma once

/// Makes an object current through `Set` (which returns the previous one) for the life of this
/// guard, then puts the previous one back.
template <class T, T* (*Set)(T*)>
class ScopedCurrent {
  public:
    explicit ScopedCurrent(T& object) : previous_(Set(&object)) {}
    ~ScopedCurrent() { Set(previous_); }
    ScopedCurrent(const ScopedCurrent&) = delete;
    ScopedCurrent& operator=(const ScopedCurrent&) = delete;

  private:
    T* previous_;
};
