// A contact compared field by field, for the readers' tests.
#pragma once
#include "model/Items.h"

#include <gtest/gtest.h>

inline void ExpectSameContact(const ContactItem& actual, const ContactItem& expected) {
    EXPECT_EQ(actual.Uid, expected.Uid);
    EXPECT_EQ(actual.Name, expected.Name);
    EXPECT_EQ(actual.Phone, expected.Phone);
    EXPECT_EQ(actual.Street, expected.Street);
    EXPECT_EQ(actual.City, expected.City);
    EXPECT_EQ(actual.State, expected.State);
    EXPECT_EQ(actual.Zip, expected.Zip);
    EXPECT_EQ(actual.Notes, expected.Notes);
}
