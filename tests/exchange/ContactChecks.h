// A contact compared field by field, for the readers' tests.
#pragma once
#include "model/Items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Compares with EXPECT macros, so one run shows each field that differs instead of stopping at the
// first; Notes must match in length and order, empty entries included.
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

// A contact's kept fields, each as "kind Label: Value", so that a difference shows whole.
inline std::vector<std::string> KeptOf(const ContactItem& contact) {
    std::vector<std::string> kept;
    for (const KeptField& field : contact.Kept) {
        const char* kind = field.Kind == NoteKind::Reach     ? "reach "
                           : field.Kind == NoteKind::Address ? "address "
                                                             : "other ";
        kept.push_back(kind + field.Label + ": " + field.Value);
    }
    return kept;
}
