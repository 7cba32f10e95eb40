#include "model/ItemStore.h"

#include "model/Complain.h"
#include "model/Identity.h"
#include "storage/Fields.h"
#include "text/Ascii.h"

#include <algorithm>
#include <set>

namespace {

constexpr const char* StoreHeader = "paperlantern-items 1";
constexpr const char* StoreEnd = "end";
constexpr std::size_t MostStoreFile = 1024ULL * 1024 * 1024;
constexpr std::size_t StoreFields = 6;
constexpr std::size_t MostRecordDigits = 18; // past any record a data file can hold
constexpr int NoOrder = -1;                  // the field of an item that is its record alone

bool ReadNumber(const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > MostRecordDigits ||
        !std::all_of(text.begin(), text.end(), IsAsciiDigit))
        return false;
    value = std::stoll(text);
    return true;
}

std::string JoinedLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i > 0 ? "\n" : "") + lines[i];
    return joined;
}

std::vector<std::string> SplitAtNewlines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::string_view line : SplitAt(text, '\n')) lines.emplace_back(line);
    return lines;
}

bool ReadEntry(const std::vector<std::string>& fields, std::string& uid, StoredItem& item) {
    int64_t order = 0;
    if (fields.size() != StoreFields || fields[0].empty() || !ModuleNamed(fields[1], item.Owner) ||
        !ReadNumber(fields[2], item.Record))
        return false;
    if (fields[3] != "-") {
        if (!ReadNumber(fields[3], order) || order > INT32_MAX) return false;
        item.Shares = true;
        item.Order = static_cast<int>(order);
        item.Lines = SplitAtNewlines(UnescapedField(fields[4]));
    }
    uid = UnescapedField(fields[0]);
    item.Origin = UnescapedField(fields[5]);
    return true;
}

std::string StoreText(const std::map<std::string, StoredItem>& items) {
    std::string text = std::string(StoreHeader) + "\n";
    for (const auto& [uid, item] : items)
        text += EscapedField(uid) + "\t" + InfoOf(item.Owner).Name + "\t" +
                std::to_string(item.Record) + "\t" +
                (item.Shares ? std::to_string(item.Order) : std::string("-")) + "\t" +
                EscapedField(item.Shares ? JoinedLines(item.Lines) : std::string()) + "\t" +
                EscapedField(item.Origin) + "\n";
    return text + StoreEnd + "\t" + HexOf(TextHash(text)) + "\n";
}

} // namespace

bool ItemStore::Read(std::vector<std::string>& report) {
    Items.clear();
    const int code = ReadWholeFile(ItemStoreFileName, Text, MostStoreFile);
    if (code == DosFileNotFound) {
        Text.clear();
        return true;
    }
    if (code != DosOk) {
        Complain(std::string("cannot read ") + ItemStoreFileName + ": " + LastFileError() +
                 "; nothing was changed");
        return false;
    }
    const auto lost = [&](const char* why) {
        report.push_back(std::string(ItemStoreFileName) + " " + why +
                         ": the items from elsewhere are taken as the organiser's own");
        Items.clear();
        return true;
    };
    const std::size_t headerEnd = Text.find('\n');
    const std::size_t endLine =
        Text.size() >= 2 && Text.back() == '\n' ? Text.rfind('\n', Text.size() - 2) : 0;
    if (Text.size() > MostStoreFile || headerEnd == std::string::npos ||
        Text.substr(0, headerEnd) != StoreHeader || endLine == std::string::npos ||
        endLine < headerEnd ||
        Text.substr(endLine + 1) !=
            std::string(StoreEnd) + "\t" + HexOf(TextHash(Text.substr(0, endLine + 1))) + "\n")
        return lost("is damaged or cut short");
    int dropped = 0;
    std::set<std::pair<Module, int64_t>> whole; // records an item is alone in
    for (std::size_t start = headerEnd + 1; start <= endLine;) {
        const std::size_t end = Text.find('\n', start);
        std::string uid;
        StoredItem item;
        if (!ReadEntry(SplitFields(Text.substr(start, end - start)), uid, item) ||
            Items.count(uid) != 0 ||
            (!item.Shares && !whole.insert({item.Owner, item.Record}).second))
            ++dropped;
        else
            Items[uid] = std::move(item);
        start = end + 1;
    }
    if (dropped > 0)
        report.push_back(std::string(ItemStoreFileName) + ": " + std::to_string(dropped) +
                         " damaged entries dropped");
    return true;
}

const StoredItem* ItemStore::Find(const std::string& uid) const {
    const auto it = Items.find(uid);
    return it == Items.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string, const StoredItem*>> ItemStore::OfRecord(Module owner,
                                                                           int64_t record) const {
    std::vector<std::pair<std::string, const StoredItem*>> found;
    for (const auto& [uid, item] : Items)
        if (item.Owner == owner && item.Record == record) found.emplace_back(uid, &item);
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        const int left = a.second->Shares ? a.second->Order : NoOrder;
        const int right = b.second->Shares ? b.second->Order : NoOrder;
        return left < right;
    });
    return found;
}

void ItemStore::Put(const std::string& uid, StoredItem item) {
    if (!item.Shares)
        for (auto it = Items.begin(); it != Items.end();)
            it = it->first != uid && !it->second.Shares && it->second.Owner == item.Owner &&
                         it->second.Record == item.Record
                     ? Items.erase(it)
                     : std::next(it);
    Items[uid] = std::move(item);
}

void ItemStore::Drop(const std::string& uid) {
    Items.erase(uid);
}

void ItemStore::DropRecord(Module owner, int64_t record) {
    for (auto it = Items.begin(); it != Items.end();)
        it = it->second.Owner == owner && it->second.Record == record ? Items.erase(it)
                                                                      : std::next(it);
}

int ItemStore::NextOrder(Module owner, int64_t record) const {
    int next = 0;
    for (const auto& [uid, item] : Items)
        if (item.Owner == owner && item.Record == record && item.Shares)
            next = std::max(next, item.Order + 1);
    return next;
}

bool ItemStore::Stage(StagedFile& staged, bool& staging) const {
    const std::string text = Items.empty() && Text.empty() ? std::string() : StoreText(Items);
    staging = text != Text;
    if (!staging) return true;
    int code = StageFile(staged, ItemStoreFileName, false);
    if (code == DosOk) code = StagedWrite(staged, 0, text.data(), text.size());
    if (code == DosOk) return true;
    Complain(std::string("cannot write ") + ItemStoreFileName + ": " + LastFileError() +
             "; nothing was changed");
    return false;
}
