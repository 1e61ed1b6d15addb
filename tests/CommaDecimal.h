/*
    A global C++ locale whose numbers have a comma decimal and '.' grouping, made
    from the classic locale with a numpunct facet (no system locale needed), as
    a host or a plug-in may install one with std::locale::global. The C locale
    stays as it is (an unnamed locale sets none). Framework-free, for the unit
    tests and the tests' locale host alike.
*/
#pragma once

#include <locale>
#include <string>

namespace quoril::test
{

/** Numbers as many European locales write them: 1.234,5. */
struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

inline std::locale commaDecimalLocale()
{
    return std::locale (std::locale::classic(), new CommaDecimal);
}

/** The comma locale as the process's global C++ locale while it lives; the
    previous one again afterwards. */
class ScopedCommaDecimalLocale
{
public:
    ScopedCommaDecimalLocale() : previous (std::locale::global (commaDecimalLocale())) {}
    ~ScopedCommaDecimalLocale() { std::locale::global (previous); }

    ScopedCommaDecimalLocale (const ScopedCommaDecimalLocale&) = delete;
    ScopedCommaDecimalLocale& operator= (const ScopedCommaDecimalLocale&) = delete;

private:
    std::locale previous;
};

} // namespace quoril::test
