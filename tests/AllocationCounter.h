/*
    Counts heap allocations made by the current thread while a counter is alive.
    The test binary replaces the global operator new to do the counting.
*/
#pragma once

#include <cstddef>

namespace quoril::test
{

class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t count() const noexcept;

private:
    std::size_t startCount;
    bool wasCounting;
};

} // namespace quoril::test
