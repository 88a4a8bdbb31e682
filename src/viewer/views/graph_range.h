#pragma once
// Choosing axis ranges and tick steps. Pure functions, so the rounding rules can be checked
// against worked examples without drawing anything. NiceRange works in 32-bit floats on
// purpose: the limits it returns (and their rounding) are what the meters' own graphs show.
namespace views {

struct NiceSteps {
    float step = 1;
    int count = 0;
};

// Widens [minimum, maximum] by `marginPercent` (never across zero), then rounds it outward to
// whole steps: the new minimum is one step below the old one, truncated to a tenth of the
// decade; the new maximum is minimum + count * step and not below the widened maximum.
// A maximum below -3200 (no data) gives -100..100 in 10 steps of 20. A zero or negative span
// gives one unit either side of the midpoint with the step of AutoStep(2).
NiceSteps NiceRange(float& minimum, float& maximum, float marginPercent);

// A tick step of 0.1, 0.2, 0.5 or 1 times a power of ten for `span`. A span that is not
// positive is treated as 2.
double AutoStep(double span);

// The frequency axis step for start..stop: 0.1, 0.5, 1, 2, 5 or 10 times a power of ten.
double FrequencyStep(double start, double stop);

// The level axis step for low..high: 0.2, 0.5 or 1 times a power of ten; 1 for equal limits.
double LevelStep(double low, double high);

// Truncates toward zero into an int, holding values that do not fit (or are not numbers) at
// the limits instead of overflowing.
int TruncToInt(double v);

}  // namespace views
