// The fixed word lists and garment catalogue the demo data is drawn from.
#pragma once

#include <QString>

#include <span>

namespace db::catalog {

struct Size {
    const char* code;
    const char* description;
};

struct Garment {
    int code;
    const char* name;
    const char* material;
    std::span<const Size> sizes;
};

std::span<const Garment> garments();
std::span<const char* const> companyNames();
std::span<const char* const> firstNames();
std::span<const char* const> surnames();
std::span<const char* const> jobTitles();
std::span<const char* const> contractTypes();
std::span<const char* const> userCodes();

// A Colombian tax number "900.123.456-7" for a nine-digit base, with its check digit.
QString nit(quint32 base);

} // namespace db::catalog
