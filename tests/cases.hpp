// Tables of cases: each row has a `name`, which names its test and stands for
// the row wherever GoogleTest prints it, in place of the row's bytes.
#ifndef MINUTES_TESTS_CASES_HPP
#define MINUTES_TESTS_CASES_HPP

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace minutes_test {
// The same unnamed namespace as the test file's own, where GoogleTest's
// printer looks for a row's operator<<.
namespace {

template <class Row>
auto operator<<(std::ostream& os, const Row& row) -> decltype(row.name, os) {
    return os << row.name;
}

}  // namespace

// The name generator of INSTANTIATE_TEST_SUITE_P for a table of rows.
struct RowName {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return info.param.name;
    }
};

}  // namespace minutes_test

#endif
