// Tables of cases: each row has a `name`, which names its test, and most have
// an `input` of text. GoogleTest shows a failing row as both, the input cut
// short.
#ifndef MINUTES_TESTS_CASES_HPP
#define MINUTES_TESTS_CASES_HPP

#include <ostream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "shown.hpp"

namespace minutes_test {
// The same unnamed namespace as the test file's own, where GoogleTest's
// printer looks for a row's operator<<.
namespace {  // NOLINT(cert-dcl59-cpp): it must be the test file's own

template <class Row>
auto printInput(std::ostream& os, const Row& row, int) -> decltype(shown(row.input), void()) {
    os << " " << shown(row.input);
}

template <class Row>
void printInput(std::ostream&, const Row&, long) {}

template <class Row>
auto operator<<(std::ostream& os, const Row& row) -> decltype(row.name, os) {
    os << row.name;
    printInput(os, row, 0);
    return os;
}

}  // namespace

// The name generator of INSTANTIATE_TEST_SUITE_P for a table of rows, or for
// two tables combined, whose names it joins.
struct RowName {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return info.param.name;
    }
    template <class First, class Second>
    std::string operator()(const testing::TestParamInfo<std::tuple<First, Second>>& info) const {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    }
};

}  // namespace minutes_test

#endif
