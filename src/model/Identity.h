// The data set's identity and the UIDs of its items: the same record of the same data set
// always has the same UID, and the UIDs of two data sets never meet.
#pragma once
#include "host/Host.h"
#include "model/Modules.h"
#include "text/TextHash.h"

#include <cstdint>
#include <string>
#include <string_view>

// The identity: 32 hexadecimal digits in ".paperlantern-id" of the data directory, made at the
// first export.
constexpr const char* IdentityFileName = ".paperlantern-id";
// The identity; empty when there is none yet (and makeIt is false, or the new one cannot be
// kept) or it cannot be read. Only where there is no identity file is one made.
std::string DataSetIdentity(bool makeIt);
// The identity the file holds (empty when it holds none): DosOk, DosFileNotFound when there
// is no file, any other code when it is there but cannot be read.
[[nodiscard]] int ReadDataSetIdentity(std::string& identity);
// The identity file staged for a commit of several files (its line written), only where there
// is none: DosAccessDenied when there is one.
[[nodiscard]] int StageDataSetIdentity(StagedFile& staged, const std::string& identity);
// Writes the identity file alone, only where there is none.
bool WriteDataSetIdentity(const std::string& identity);
bool IsIdentity(std::string_view text);

// The identity of a data directory where none can be kept (a read-only one): made from its
// path, so that it stays the same as long as the directory does.
std::string IdentityOfPath(const std::string& path);

// "<identity>-<module>-<record>".
std::string ItemUid(const std::string& identity, Module module, int64_t record);
// A UID ItemUid made, taken apart; false for any other text.
bool ReadItemUid(std::string_view uid, std::string& identity, Module& module, int64_t& record);
