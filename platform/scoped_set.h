#pragma once
// One guard for a variable set for a scope: ScopedSet checking(link.checking_connection, true)
// holds the new value for the guard's life and puts the earlier value back on every way out,
// an exception included, so guards nest.

#include <utility>

namespace orbi {

template <class T>
class [[nodiscard]] ScopedSet {
public:
    ScopedSet(T& variable, T value)
        : variable_(variable), before_(std::exchange(variable, std::move(value))) {}
    ~ScopedSet() { variable_ = std::move(before_); }
    ScopedSet(const ScopedSet&) = delete;
    ScopedSet& operator=(const ScopedSet&) = delete;

private:
    T& variable_;
    T before_;
};

}  // namespace orbi
