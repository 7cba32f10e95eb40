/*
 * Keeps a data set's identity in a small file, and builds item UIDs from it and takes them apart.
 * DataSetIdentity reads the file first and draws random digits only when it is not found; the new
 * identity is written through a staged file, which is given up if an identity file exists by then.
 * ReadItemUid takes back what ItemUid made, provided the identity passes IsIdentity and the record
 * number has at most 12 digits.
 */
#include "model/Identity.h"

#include "text/Ascii.h"

#include <cstdio>
#include <sys/random.h>

namespace {

constexpr std::size_t IdentityDigits = 32;

// An identity is written in small letters: one in capitals is no identity of ours.
bool IsSmallHexDigit(char c) {
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'f');
}

} // namespace

bool IsIdentity(std::string_view text) {
    if (text.size() != IdentityDigits) return false;
    for (char c : text)
        if (!IsSmallHexDigit(c)) return false;
    return true;
}

int ReadDataSetIdentity(std::string& identity) {
    identity.clear();
    std::string text;
    // The two extra bytes leave room for a line end of CR and LF.
    const int code = ReadWholeFile(IdentityFileName, text, IdentityDigits + 2);
    if (code != DosOk) return code;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Any other content still gives DosOk with an empty identity, so DataSetIdentity does not take
    // a damaged file for a missing one.
    if (IsIdentity(text)) identity = text;
    return DosOk;
}

std::string DataSetIdentity(bool makeIt) {
    std::string identity;
    const int code = ReadDataSetIdentity(identity);
    // Only a data set without the file gets a new identity: one that cannot be read now has
    // one all the same.
    if (code != DosFileNotFound || !makeIt) return identity;
    unsigned char bytes[IdentityDigits / 2];
    // A failed or short draw gives up, as the digits would otherwise come from bytes never set.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
    static const char digits[] = "0123456789abcdef";
    for (unsigned char b : bytes) {
        // The high half goes first: byte 0x3A becomes "3a", and 16 bytes give the 32 digits.
        identity.push_back(digits[b >> 4]);
        identity.push_back(digits[b & 0xF]);
    }
    return WriteDataSetIdentity(identity) ? identity : std::string();
}

int StageDataSetIdentity(StagedFile& staged, const std::string& identity) {
    if (int code = StageFile(staged, IdentityFileName, false); code != DosOk) return code;
    // Made only where there is none: an identity that exists is never replaced.
    if (staged.Existed) {
        DiscardStaged(staged);
        return DosAccessDenied;
    }
    const std::string line = identity + "\n";
    if (int code = StagedWrite(staged, 0, line.data(), line.size()); code != DosOk) {
        DiscardStaged(staged);
        return code;
    }
    return DosOk;
}

bool WriteDataSetIdentity(const std::string& identity) {
    StagedFile staged;
    if (StageDataSetIdentity(staged, identity) != DosOk) return false;
    if (CommitStaged(staged) == DosOk) return true;
    DiscardStaged(staged);
    return false;
}

std::string IdentityOfPath(const std::string& path) {
    char text[IdentityDigits + 1];
    // Two hashes of 16 digits each fill the identity, the second taken over the path with a prefix
    // so that it differs. Padding with zeros keeps the length at 32, which IsIdentity demands.
    std::snprintf(text, sizeof text, "%016llx%016llx",
                  static_cast<unsigned long long>(TextHash(path)),
                  static_cast<unsigned long long>(TextHash("paperlantern-data " + path)));
    return text;
}

std::string ItemUid(const std::string& identity, Module module, int64_t record) {
    return identity + "-" + InfoOf(module).Name + "-" + std::to_string(record);
}

bool ReadItemUid(std::string_view uid, std::string& identity, Module& module, int64_t& record) {
    if (uid.size() < IdentityDigits + 2 || uid[IdentityDigits] != '-') return false;
    if (!IsIdentity(uid.substr(0, IdentityDigits))) return false;
    const std::string_view rest = uid.substr(IdentityDigits + 1);
    // Searching from the end lets a module's name hold dashes of its own.
    const std::size_t dash = rest.rfind('-');
    if (dash == std::string_view::npos || !ModuleNamed(rest.substr(0, dash), module)) return false;
    const std::string_view digits = rest.substr(dash + 1);
    constexpr std::size_t MostDigits = 12;
    // Twelve digits keep the value far below what int64_t holds, and refusing leading zeros leaves
    // one spelling for each record: "7" is taken, "07" is not.
    if (digits.empty() || digits.size() > MostDigits || (digits.size() > 1 && digits[0] == '0'))
        return false;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    identity = std::string(uid.substr(0, IdentityDigits));
    record = value;
    return true;
}
