// Reproducible pseudo-random test data, shared by the unit and e2e tests.
#pragma once

#include <random>
#include <string>

namespace testdata {

inline std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

}  // namespace testdata
