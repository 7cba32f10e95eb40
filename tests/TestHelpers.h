// Helpers that several test files share.
#pragma once
#include <gtest/gtest.h>

#include <string>

// Names each case of a value-parameterised suite after its Name field.
struct CaseName {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return info.param.Name;
    }
};
