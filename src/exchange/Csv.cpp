#include "exchange/Csv.h"

#include "model/ItemText.h"
#include "text/Ascii.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

namespace {

constexpr char WrittenSeparator = CommaSeparator;
constexpr char Quote = '"';
constexpr std::string_view RowEnd = "\r\n";
constexpr std::size_t NoteColumns = 6;
constexpr const char* NoteCsvTitles[] = {"UID", "Date", "Title", "Text"};
constexpr std::size_t NoteCsvColumns = std::size(NoteCsvTitles);
// Google's exports put several values of one field in one cell between these.
constexpr std::string_view GoogleValueSeparator = " ::: ";
constexpr std::size_t NoIndex = static_cast<std::size_t>(-1);

// Blanks at either end also call for quotes, which mark them as part of the value. An empty field
// needs none here; CsvRow treats the one case where it does.
bool NeedsQuotes(std::string_view field) {
    if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
    return !field.empty() && (IsBlank(field.front()) || IsBlank(field.back()));
}

bool HasText(std::string_view text) {
    return !TrimBlanks(text).empty();
}

// A column name as it is matched: without surrounding blanks, ASCII letters in lower case.
std::string Key(std::string_view title) {
    return ToLowerAscii(TrimBlanks(title));
}

// Several non-empty pieces joined; one piece alone stays exactly as it is.
std::string JoinParts(const std::vector<std::string_view>& parts, std::string_view between) {
    std::vector<std::string_view> present;
    for (std::string_view part : parts)
        if (HasText(part)) present.push_back(part);
    if (present.size() == 1) return std::string(present.front());
    std::string joined;
    for (std::string_view part : present) {
        if (!joined.empty()) joined += between;
        joined += TrimBlanks(part);
    }
    return joined;
}

// A multi-line cell on one line, without surrounding blanks.
std::string OneLine(std::string_view text) {
    return std::string(TrimBlanks(JoinParts(SplitAt(text, '\n'), ", ")));
}

// ---- What each column of a header stands for -------------------------------------------

enum class Role {
    Other, // kept under its column's name
    Uid,
    FullName,
    Prefix,
    Given,
    Middle,
    Family,
    Suffix,
    Phone,
    Address, // one part of an address group
    Notes,   // split at its newlines into note lines
    Email,   // kept as a way to reach, and a name for a row without one
    Company, // kept, and a name for a row with neither name, e-mail nor phone
    Type,    // the type or label of a Google value column beside it
};

// Formatted is a whole address in one cell; TakeAddress turns to it only when a group has no
// street, city, state or zip.
enum class Part { Street, City, State, Zip, Country, Formatted };

// The tables' keys must be written as Key() returns them, trimmed and in lower case, since Find
// compares them exactly.
struct NamedRole {
    std::string_view Key;
    Role Is;
};

// This table is searched before a title is taken apart as "Kind N - Field", which is how
// "organization 1 - name" comes to be a company.
constexpr NamedRole NamedRoles[] = {
    {"uid", Role::Uid},
    {"name", Role::FullName},
    {"full name", Role::FullName},
    {"display name", Role::FullName},
    {"name prefix", Role::Prefix},
    {"given name", Role::Given},
    {"first name", Role::Given},
    {"additional name", Role::Middle},
    {"middle name", Role::Middle},
    {"family name", Role::Family},
    {"last name", Role::Family},
    {"surname", Role::Family},
    {"name suffix", Role::Suffix},
    {"suffix", Role::Suffix},
    {"notes", Role::Notes},
    {"note", Role::Notes},
    {"company", Role::Company},
    {"organization", Role::Company},
    {"organisation", Role::Company},
    {"organization name", Role::Company},
    {"organization 1 - name", Role::Company},
};

// Phone columns in the order they are taken for the entry's phone: ours and plain ones, mobile,
// home, work, Google's numbered phones, then the rarer kinds.
struct PhoneRank {
    std::string_view Key;
    int Rank;
    std::string_view Type; // as a further phone's label says it: "TEL mobile"
};
constexpr int OurPhoneRank = 0, MobileRank = 1, HomePhoneRank = 2, WorkPhoneRank = 3,
              GooglePhoneRank = 4, OtherPhoneRank = 5;
constexpr PhoneRank PhoneRanks[] = {
    {"phone", OurPhoneRank, ""},
    {"telephone", OurPhoneRank, ""},
    {"phone number", OurPhoneRank, ""},
    {"telephone number", OurPhoneRank, ""},
    {"primary phone", OurPhoneRank, ""},
    {"mobile", MobileRank, "mobile"},
    {"mobile phone", MobileRank, "mobile"},
    {"mobile number", MobileRank, "mobile"},
    {"cell", MobileRank, "mobile"},
    {"cell phone", MobileRank, "mobile"},
    {"cellphone", MobileRank, "mobile"},
    {"home phone", HomePhoneRank, "home"},
    {"home phone 2", HomePhoneRank, "home"},
    {"business phone", WorkPhoneRank, "work"},
    {"business phone 2", WorkPhoneRank, "work"},
    {"work phone", WorkPhoneRank, "work"},
    {"company main phone", WorkPhoneRank, "work"},
    {"other phone", OtherPhoneRank, "other"},
    {"car phone", OtherPhoneRank, "car"},
    {"assistant's phone", OtherPhoneRank, "assistant"},
    {"callback", OtherPhoneRank, "callback"},
    {"radio phone", OtherPhoneRank, "radio"},
};

// Address parts by the rest of a column's name, after a group's word where there is one.
struct NamedPart {
    std::string_view Key;
    Part Is;
};
// Several titles may lead to the same part. Street parts of one group are later joined in the
// order of the header's columns, not in the order of this table.
constexpr NamedPart NamedParts[] = {
    {"street", Part::Street},
    {"address", Part::Street},
    {"street address", Part::Street},
    {"address line 1", Part::Street},
    {"street 2", Part::Street},
    {"street 3", Part::Street},
    {"address 2", Part::Street},
    {"address line 2", Part::Street},
    {"address line 3", Part::Street},
    {"city", Part::City},
    {"town", Part::City},
    {"state", Part::State},
    {"region", Part::State},
    {"province", Part::State},
    {"state/province", Part::State},
    {"zip", Part::Zip},
    {"zip code", Part::Zip},
    {"zipcode", Part::Zip},
    {"postal code", Part::Zip},
    {"postcode", Part::Zip},
    {"post code", Part::Zip},
    {"country", Part::Country},
    {"country/region", Part::Country},
};

// The fields of a Google address column, after "Address N - ".
constexpr NamedPart GoogleParts[] = {
    {"street", Part::Street},       {"extended address", Part::Street}, {"city", Part::City},
    {"region", Part::State},        {"postal code", Part::Zip},         {"country", Part::Country},
    {"formatted", Part::Formatted},
};

// Address groups by their word, in the order a group is taken for the entry's address.
struct GroupWord {
    std::string_view Word;
    int Rank;
    std::string_view Type; // as a further address's label says it: "ADR work"
};
constexpr int PlainGroupRank = 0, HomeGroupRank = 1, GoogleGroupRank = 2, WorkGroupRank = 3,
              OtherGroupRank = 4;
constexpr GroupWord GroupWords[] = {{"home", HomeGroupRank, "home"},
                                    {"business", WorkGroupRank, "work"},
                                    {"work", WorkGroupRank, "work"},
                                    {"other", OtherGroupRank, "other"}};

// Values some address books write into every row for "nothing": an Outlook export's empty
// dates and default flags, Google's group every contact is in.
struct Placeholder {
    // Both texts are in key form. A value counts as nothing only in its own column: "0/0/00" is
    // ignored under "Birthday" but kept under any column not listed with it.
    std::string_view Key, Value;
};
constexpr Placeholder Placeholders[] = {
    {"birthday", "0/0/00"},     {"anniversary", "0/0/00"},
    {"gender", "unspecified"},  {"priority", "normal"},
    {"sensitivity", "normal"},  {"private", "false"},
    {"e-mail type", "smtp"},    {"e-mail 2 type", "smtp"},
    {"e-mail 3 type", "smtp"},  {"group membership", "* mycontacts"},
    {"labels", "* mycontacts"},
};

struct Column {
    std::string Title; // as the header writes it, without surrounding blanks
    std::string KeyName;
    Role Is = Role::Other;
    int Rank = 0;  // a phone's rank, a group's rank
    int Order = 0; // Google's N; a note column's number
    std::size_t Group = NoIndex;
    Part AddressPart = Part::Street;
    std::size_t TypeColumn = NoIndex; // Google's type or label of this value
    std::string Kind;                 // Google's kind as written ("Phone", "E-mail")
    bool GoogleValue = false;         // "Kind N - Value"
    std::string_view Type;            // a phone's or e-mail's kind, as its label says it
};

struct AddressGroup {
    std::string Label;
    int Rank = 0, Order = 0;
    std::vector<std::size_t> Columns;
    std::size_t TypeColumn = NoIndex; // Google's "Address N - Type"
    std::string_view Type = {};       // the kind its word says, as its label says it
};

// Built once by ReadHeader and then only read, by the RowReader of each row.
struct Header {
    std::vector<Column> Columns;
    std::vector<AddressGroup> Groups;
    // Indexed by group, it gives the rank-ordered place, so a row's groups can be put in order
    // without sorting them again.
    std::vector<std::size_t> GroupPosition; // each group's place in the order they are taken
    std::map<std::tuple<int, int, std::string>, std::size_t> GroupOf; // by rank, order, label
    bool Known = false;
};

// "Kind N - Field" as Google writes it.
struct GoogleName {
    std::string Kind; // as written
    int Number = 0;
    std::string Field; // as a key
};

// "Phone 2 - Value" splits at the dash into "Phone 2" and "Value", and the left side at its last
// blank into the kind "Phone" and the number 2. On false, name is left untouched.
bool ParseGoogleName(std::string_view title, GoogleName& name) {
    const std::size_t dash = title.find(" - ");
    if (dash == std::string_view::npos) return false;
    std::string_view left = title.substr(0, dash);
    const std::size_t space = left.rfind(' ');
    if (space == std::string_view::npos || space + 1 == left.size()) return false;
    int number = 0;
    for (char c : left.substr(space + 1)) {
        if (c < '0' || c > '9') return false;
        // Digits past this limit are still checked but no longer added, so the number stays below
        // 1000000 and cannot overflow: "1234567" gives 123456.
        if (number < 100000) number = number * 10 + (c - '0');
    }
    name.Kind = std::string(left.substr(0, space));
    name.Number = number;
    name.Field = Key(title.substr(dash + 3));
    return true;
}

// Gives the first row with exactly this key, or nullptr. The pointer leads into the table itself
// and lasts as long as the table does.
template <class Table> const auto* Find(const Table& table, std::string_view key) {
    for (const auto& row : table)
        if (row.Key == key) return &row;
    // The cast gives both returns the same pointer type, which the deduced return type requires.
    return static_cast<decltype(&table[0])>(nullptr);
}

// Finds the group or adds it, and returns its index. "Home Street" and "Home City" both ask for
// "Home address" with rank 1 and share one group. "Business" and "Work" have the same rank, but
// their labels keep them apart.
std::size_t GroupFor(Header& header, std::string label, int rank, int order) {
    auto [found, added] =
        header.GroupOf.try_emplace(std::make_tuple(rank, order, label), header.Groups.size());
    // The index stored just above is the size before this push, so it names the new group. The
    // map's key holds its own copy of the label, which is why the label can be moved here.
    if (added) header.Groups.push_back({std::move(label), rank, order, {}, NoIndex});
    return found->second;
}

void ClassifyAddress(Header& header, Column& column) {
    const std::string& key = column.KeyName;
    if (const NamedPart* part = Find(NamedParts, key)) {
        column.Is = Role::Address;
        column.AddressPart = part->Is;
        column.Group = GroupFor(header, "Address", PlainGroupRank, 0);
        return;
    }
    const std::size_t space = key.find(' ');
    if (space == std::string::npos) return;
    const std::string_view word = std::string_view(key).substr(0, space);
    const NamedPart* part = Find(NamedParts, std::string_view(key).substr(space + 1));
    if (part == nullptr) return;
    for (const GroupWord& group : GroupWords) {
        if (group.Word != word) continue;
        column.Is = Role::Address;
        column.AddressPart = part->Is;
        std::string label = column.Title.substr(0, space) + " address";
        column.Group = GroupFor(header, std::move(label), group.Rank, 0);
        header.Groups[column.Group].Type = group.Type;
        return;
    }
}

void Classify(Header& header, std::size_t index) {
    Column& column = header.Columns[index];
    const std::string& key = column.KeyName;
    if (const NamedRole* named = Find(NamedRoles, key)) {
        column.Is = named->Is;
        return;
    }
    if (const PhoneRank* phone = Find(PhoneRanks, key)) {
        column.Is = Role::Phone;
        column.Rank = phone->Rank;
        column.Type = phone->Type;
        return;
    }
    // Our own "Note N".
    if (key.size() > 5 && key.compare(0, 5, "note ") == 0 &&
        key.find_first_not_of("0123456789", 5) == std::string::npos && key.size() <= 8) {
        column.Is = Role::Notes;
        column.Order = std::stoi(key.substr(5));
        return;
    }
    GoogleName google;
    if (ParseGoogleName(column.Title, google)) {
        const std::string kind = Key(google.Kind);
        column.Kind = google.Kind;
        column.Order = google.Number;
        if (google.Field == "type" || google.Field == "label") {
            column.Is = Role::Type;
            return;
        }
        if (kind == "address") {
            if (const NamedPart* part = Find(GoogleParts, google.Field)) {
                column.Is = Role::Address;
                column.AddressPart = part->Is;
                column.Group = GroupFor(header, google.Kind + " " + std::to_string(google.Number),
                                        GoogleGroupRank, google.Number);
            }
            return;
        }
        if (google.Field != "value") return;
        column.GoogleValue = true;
        if (kind == "phone") {
            column.Is = Role::Phone;
            column.Rank = GooglePhoneRank;
        } else if (kind.find("mail") != std::string::npos) {
            column.Is = Role::Email;
        }
        return;
    }
    ClassifyAddress(header, column);
    if (column.Is == Role::Address) return;
    if (key.find("mail") != std::string::npos && key.find("type") == std::string::npos &&
        key.find("display") == std::string::npos) {
        column.Is = Role::Email;
        // "Work Email", "Home E-mail": the kind the first word says.
        const std::string_view word = std::string_view(key).substr(0, key.find(' '));
        for (const GroupWord& group : GroupWords)
            if (group.Word == word && word.size() < key.size()) column.Type = group.Type;
    }
}

Header ReadHeader(const std::vector<std::string>& titles) {
    Header header;
    for (const std::string& title : titles) {
        Column column;
        column.Title = std::string(TrimBlanks(title));
        column.KeyName = Key(title);
        header.Columns.push_back(std::move(column));
    }
    for (std::size_t i = 0; i < header.Columns.size(); ++i) Classify(header, i);
    // Google's value columns, and its address groups, find their type or label.
    std::map<std::pair<std::string, int>, std::size_t> types;
    for (std::size_t t = 0; t < header.Columns.size(); ++t)
        if (header.Columns[t].Is == Role::Type)
            types[{Key(header.Columns[t].Kind), header.Columns[t].Order}] = t;
    for (Column& column : header.Columns) {
        if (!column.GoogleValue) continue;
        auto type = types.find({Key(column.Kind), column.Order});
        if (type != types.end()) column.TypeColumn = type->second;
    }
    for (AddressGroup& group : header.Groups) {
        if (group.Rank != GoogleGroupRank) continue;
        auto type = types.find({"address", group.Order});
        if (type != types.end()) group.TypeColumn = type->second;
    }
    for (std::size_t i = 0; i < header.Columns.size(); ++i) {
        const Column& column = header.Columns[i];
        if (column.Is == Role::Address) header.Groups[column.Group].Columns.push_back(i);
        if (column.Is != Role::Other && column.Is != Role::Type && column.Is != Role::Company)
            header.Known = true;
    }
    std::vector<std::size_t> order(header.Groups.size());
    for (std::size_t g = 0; g < order.size(); ++g) order[g] = g;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const AddressGroup& x = header.Groups[a];
        const AddressGroup& y = header.Groups[b];
        if (x.Rank != y.Rank) return x.Rank < y.Rank;
        return x.Order < y.Order;
    });
    header.GroupPosition.resize(order.size());
    for (std::size_t position = 0; position < order.size(); ++position)
        header.GroupPosition[order[position]] = position;
    return header;
}

// A label as the vCard reader writes one: the property's name and its kind ("TEL mobile").
std::string Labelled(std::string_view name, std::string_view type) {
    return type.empty() ? std::string(name) : std::string(name) + " " + std::string(type);
}

// ---- One row into a contact --------------------------------------------------------------

// The columns of one row that hold text, by what they stand for. A row is looked at only as
// far as its own fields go, so a wide header over many short rows costs no more than they do.
struct RowColumns {
    std::size_t FullName = NoIndex, Uid = NoIndex;
    std::vector<std::size_t> NameParts, Phones, StandIns, Notes, Others;
    std::map<std::size_t, std::vector<std::size_t>> Groups; // by their place in the order
};

class RowReader {
  public:
    RowReader(const Header& header, const std::vector<std::string>& fields, int row,
              std::vector<std::string>& report)
        : TheHeader(header), Fields(fields), RowNumber(row), Report(report) {}

    bool Read(ContactItem& contact);

  private:
    std::string_view Field(std::size_t column) const {
        return column < Fields.size() ? std::string_view(Fields[column]) : std::string_view();
    }
    bool Filled(std::size_t column) const;
    std::string Label() const;
    std::string TypedLabel(const Column& column) const;
    std::string TypeOf(std::size_t column) const;
    std::string KindLabel(std::string_view name, const Column& column) const;
    void KeptColumn(std::size_t column, ContactItem& contact);
    void Sort(RowColumns& row) const;
    void TakeName(const RowColumns& row, ContactItem& contact);
    void TakePhones(const RowColumns& row, ContactItem& contact);
    void TakeAddress(const RowColumns& row, ContactItem& contact);

    const Header& TheHeader;
    const std::vector<std::string>& Fields;
    int RowNumber;
    std::vector<std::string>& Report;
    std::string Name;
};

bool RowReader::Filled(std::size_t column) const {
    const std::string_view value = TrimBlanks(Field(column));
    if (value.empty()) return false;
    if (column >= TheHeader.Columns.size()) return true;
    const std::string& column_key = TheHeader.Columns[column].KeyName;
    for (const Placeholder& placeholder : Placeholders)
        if (placeholder.Key == column_key && placeholder.Value == Key(value)) return false;
    return true;
}

// Until TakeName has set Name, the label is only the row number, as in "row 3".
std::string RowReader::Label() const {
    std::string label = "row " + std::to_string(RowNumber);
    if (!Name.empty()) label += " \"" + Name + "\"";
    return label;
}

// A Google value's note label: its kind and type ("Phone Mobile"), else its own name.
std::string RowReader::TypedLabel(const Column& column) const {
    if (!column.GoogleValue) return column.Title;
    const std::string type = TypeOf(column.TypeColumn);
    if (!type.empty()) return column.Kind + " " + type;
    // Without a type the number tells the values apart, as in "Phone 2".
    return column.Kind + " " + std::to_string(column.Order);
}

// A Google type or label without the star of the primary value.
std::string RowReader::TypeOf(std::size_t column) const {
    if (column == NoIndex) return std::string();
    std::string_view type = TrimBlanks(Field(column));
    if (type.substr(0, 2) == "* ") type.remove_prefix(2);
    return std::string(TrimBlanks(type));
}

// A phone's or e-mail's label: Google's type in lower case as a card's TYPE is, else the kind
// its column's name says.
std::string RowReader::KindLabel(std::string_view name, const Column& column) const {
    if (column.GoogleValue) return Labelled(name, Key(TypeOf(column.TypeColumn)));
    return Labelled(name, column.Type);
}

// A column the entry has no field for: an e-mail as a way to reach the contact (each of
// Google's values on its own), any other under its own name.
void RowReader::KeptColumn(std::size_t column, ContactItem& contact) {
    if (column >= TheHeader.Columns.size()) {
        contact.Kept.push_back(
            {NoteKind::Other, "Field " + std::to_string(column + 1), OneLine(Field(column))});
        return;
    }
    const Column& title = TheHeader.Columns[column];
    if (title.Is != Role::Email) {
        contact.Kept.push_back({NoteKind::Other, TypedLabel(title), OneLine(Field(column))});
        return;
    }
    const std::string label = KindLabel("EMAIL", title);
    std::string_view rest = Field(column);
    for (;;) {
        const std::size_t between =
            title.GoogleValue ? rest.find(GoogleValueSeparator) : std::string_view::npos;
        const std::string value = OneLine(rest.substr(0, between));
        if (!value.empty()) contact.Kept.push_back({NoteKind::Reach, label, value});
        if (between == std::string_view::npos) break;
        rest.remove_prefix(between + GoogleValueSeparator.size());
    }
}

// The row's columns in the orders they are taken: name parts prefix to suffix, phones by
// rank, stand-in names e-mail before phone before company, notes by their number.
void RowReader::Sort(RowColumns& row) const {
    const auto& columns = TheHeader.Columns;
    // For a header with "Last Name" before "First Name", Given still sorts ahead of Family and the
    // name reads first name first.
    auto part_place = [&](std::size_t i) { return static_cast<int>(columns[i].Is); };
    std::stable_sort(row.NameParts.begin(), row.NameParts.end(),
                     [&](std::size_t a, std::size_t b) { return part_place(a) < part_place(b); });
    std::stable_sort(row.Phones.begin(), row.Phones.end(), [&](std::size_t a, std::size_t b) {
        if (columns[a].Rank != columns[b].Rank) return columns[a].Rank < columns[b].Rank;
        return columns[a].Order < columns[b].Order;
    });
    auto stand_in_place = [&](std::size_t i) {
        return columns[i].Is == Role::Email ? 0 : columns[i].Is == Role::Phone ? 1 : 2;
    };
    std::stable_sort(row.StandIns.begin(), row.StandIns.end(), [&](std::size_t a, std::size_t b) {
        if (stand_in_place(a) != stand_in_place(b)) return stand_in_place(a) < stand_in_place(b);
        // E-mail columns among themselves, and companies too, stay in header order; only phones
        // are ranked further.
        if (columns[a].Is != Role::Phone) return false;
        if (columns[a].Rank != columns[b].Rank) return columns[a].Rank < columns[b].Rank;
        return columns[a].Order < columns[b].Order;
    });
    // Columns titled "Notes" have order 0 and so sort ahead of "Note 1"; among themselves they
    // keep the header's order.
    std::stable_sort(row.Notes.begin(), row.Notes.end(), [&](std::size_t a, std::size_t b) {
        return columns[a].Order < columns[b].Order;
    });
}

// The name: a full-name column, else the parts; a row without either is named after its
// e-mail, phone or company, and says so.
void RowReader::TakeName(const RowColumns& row, ContactItem& contact) {
    if (row.FullName != NoIndex) {
        contact.Name = std::string(Field(row.FullName));
    } else {
        for (std::size_t i : row.NameParts) {
            if (!contact.Name.empty()) contact.Name += ' ';
            contact.Name += TrimBlanks(Field(i));
        }
    }
    if (!contact.Name.empty()) {
        Name = std::string(TrimBlanks(contact.Name));
        return;
    }
    if (row.StandIns.empty()) {
        Report.push_back(Label() + ": no name");
        return;
    }
    const std::size_t i = row.StandIns.front();
    const std::string_view value = TrimBlanks(Field(i));
    contact.Name = std::string(TrimBlanks(value.substr(0, value.find(GoogleValueSeparator))));
    Report.push_back(Label() + ": no name; named after column \"" + TheHeader.Columns[i].Title +
                     "\"");
    Name = contact.Name;
}

void RowReader::TakePhones(const RowColumns& row, ContactItem& contact) {
    for (std::size_t i : row.Phones) {
        const Column& column = TheHeader.Columns[i];
        std::vector<std::string_view> values;
        std::string_view rest = Field(i);
        if (column.Rank == GooglePhoneRank) {
            for (;;) {
                const std::size_t between = rest.find(GoogleValueSeparator);
                values.push_back(TrimBlanks(rest.substr(0, between)));
                if (between == std::string_view::npos) break;
                rest.remove_prefix(between + GoogleValueSeparator.size());
            }
        } else {
            values.push_back(rest);
        }
        for (std::string_view value : values) {
            if (!HasText(value)) continue;
            if (contact.Phone.empty()) {
                contact.Phone = std::string(value);
                continue;
            }
            contact.Kept.push_back(
                {NoteKind::Reach, KindLabel("TEL", column), std::string(TrimBlanks(value))});
        }
    }
}

void RowReader::TakeAddress(const RowColumns& row, ContactItem& contact) {
    bool taken = false;
    for (const auto& [position, filled] : row.Groups) {
        const AddressGroup& group = TheHeader.Groups[TheHeader.Columns[filled.front()].Group];
        std::vector<std::string_view> streets, formatted;
        std::string_view city, state, zip, country;
        std::size_t country_column = NoIndex;
        for (std::size_t i : filled) {
            const std::string_view value = Field(i);
            switch (TheHeader.Columns[i].AddressPart) {
            case Part::Street: streets.push_back(value); break;
            case Part::City:
                if (city.empty()) city = value;
                break;
            case Part::State:
                if (state.empty()) state = value;
                break;
            case Part::Zip:
                if (zip.empty()) zip = value;
                break;
            case Part::Country:
                if (country.empty()) country = value, country_column = i;
                break;
            case Part::Formatted: formatted.push_back(value); break;
            }
        }
        std::string street = JoinParts(streets, ", ");
        const bool structured = !street.empty() || !city.empty() || !state.empty() || !zip.empty();
        const bool first = !taken && (structured || !formatted.empty());
        if (!structured && !formatted.empty()) street = OneLine(formatted.front());
        const std::string google_type = Key(TypeOf(group.TypeColumn));
        const std::string_view type = google_type.empty() ? group.Type : google_type;
        if (first) {
            // The entry's address; its country has no field.
            taken = true;
            contact.Street = street;
            contact.City = std::string(city);
            contact.State = std::string(state);
            contact.Zip = std::string(zip);
            if (country_column != NoIndex)
                contact.Kept.push_back(
                    {NoteKind::Address, "Country", std::string(TrimBlanks(country))});
            continue;
        }
        // A further address, kept whole; a country alone is no address but the contact's
        // country, unless a kind says whose.
        const std::string state_zip = JoinParts({state, zip}, " ");
        const bool country_alone = !structured && formatted.empty();
        contact.Kept.push_back(
            {NoteKind::Address, country_alone && type.empty() ? "Country" : Labelled("ADR", type),
             std::string(TrimBlanks(JoinParts({street, city, state_zip, country}, ", ")))});
    }
}

bool RowReader::Read(ContactItem& contact) {
    RowColumns row;
    bool any = false;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const bool filled = Filled(i);
        any = any || filled;
        if (i >= TheHeader.Columns.size()) {
            if (filled) row.Others.push_back(i);
            continue;
        }
        const Column& column = TheHeader.Columns[i];
        // An empty "Note N" holds its place; an empty "Notes" is no line.
        if (column.Is == Role::Notes && (filled || column.Order > 0)) row.Notes.push_back(i);
        if (!filled) continue;
        switch (column.Is) {
        case Role::Uid:
            if (row.Uid == NoIndex) row.Uid = i;
            break;
        case Role::FullName:
            if (row.FullName == NoIndex) row.FullName = i;
            break;
        case Role::Prefix:
        case Role::Given:
        case Role::Middle:
        case Role::Family:
        case Role::Suffix: row.NameParts.push_back(i); break;
        case Role::Phone:
            row.Phones.push_back(i);
            row.StandIns.push_back(i);
            break;
        case Role::Address: row.Groups[TheHeader.GroupPosition[column.Group]].push_back(i); break;
        case Role::Email:
        case Role::Company:
            row.StandIns.push_back(i);
            row.Others.push_back(i);
            break;
        case Role::Other: row.Others.push_back(i); break;
        case Role::Notes:
        case Role::Type: break;
        }
    }
    if (!any) return false;
    Sort(row);
    TakeName(row, contact);
    if (row.Uid != NoIndex) contact.Uid = std::string(Field(row.Uid));
    TakePhones(row, contact);
    TakeAddress(row, contact);

    // The notes: our "Note N" columns by number, then "Notes" columns as they come; everything
    // else with text is kept for the note lines that are left.
    std::vector<std::string> notes;
    for (std::size_t i : row.Notes) {
        const std::vector<std::string_view> lines = SplitAt(Field(i), '\n');
        notes.insert(notes.end(), lines.begin(), lines.end());
    }
    while (!notes.empty() && !HasText(notes.back())) notes.pop_back();
    for (std::size_t i : row.Others) KeptColumn(i, contact);
    contact.Notes = std::move(notes);
    return true;
}
} // namespace

std::string CsvRow(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row += WrittenSeparator;
        const std::string& field = fields[i];
        // A row of one empty field is written "" so that it is no empty line.
        if (!NeedsQuotes(field) && !(fields.size() == 1 && field.empty())) {
            row += field;
            continue;
        }
        row += Quote;
        for (char c : field) {
            if (c == Quote) row += Quote;
            row += c;
        }
        row += Quote;
    }
    row += RowEnd;
    return row;
}

namespace {

// The row that starts at position (after the empty lines there), read up to its line end;
// false when only line ends are left.
bool ReadRow(std::string_view text, std::size_t& position, std::vector<std::string>& fields,
             char separator) {
    const char stopChars[] = {separator, '\r', '\n'};
    const std::string_view stops(stopChars, std::size(stopChars));
    fields.clear();
    const std::size_t size = text.size();
    while (position < size && (text[position] == '\r' || text[position] == '\n')) ++position;
    if (position >= size) return false;
    std::string field;
    for (;;) {
        if (position < size && text[position] == Quote) {
            // Quoted: to the closing quote (or the end of the text), newlines as "\n".
            ++position;
            while (position < size) {
                const std::size_t stop = text.find_first_of("\"\r", position);
                if (stop == std::string_view::npos) {
                    field.append(text.substr(position));
                    position = size;
                    break;
                }
                field.append(text.substr(position, stop - position));
                position = stop + 1;
                if (text[stop] == '\r') {
                    field += '\n';
                    if (position < size && text[position] == '\n') ++position;
                } else if (position < size && text[position] == Quote) {
                    field += Quote;
                    ++position;
                } else {
                    break;
                }
            }
        }
        // Unquoted, or what follows a closing quote: quotes here are plain characters.
        std::size_t stop = text.find_first_of(stops, position);
        if (stop == std::string_view::npos) stop = size;
        field.append(text.substr(position, stop - position));
        position = stop;
        fields.push_back(std::move(field));
        field.clear();
        if (position >= size) return true;
        const char end = text[position++];
        if (end == separator) continue;
        if (end == '\r' && position < size && text[position] == '\n') ++position;
        return true;
    }
}

} // namespace

CsvReader::CsvReader(std::string_view text, char separator) : Text(text), Separator(separator) {
    if (Text.substr(0, Utf8Bom.size()) == Utf8Bom) Position = Utf8Bom.size();
}

bool CsvReader::Next(std::vector<std::string>& fields) {
    return ReadRow(Text, Position, fields, Separator);
}

std::string_view SeparatorName(char separator) {
    switch (separator) {
    case SemicolonSeparator: return "semicolons";
    case TabSeparator: return "tabs";
    default: return "commas";
    }
}

void CsvRows::Add(std::string_view piece) {
    if (Ended || Overlong) return;
    // What was handed out goes, so the text kept is the row under way.
    Buffer.erase(0, Start);
    Scanned -= Start;
    Start = 0;
    Buffer.append(piece);
}

void CsvRows::End() {
    Ended = true;
}

// The header row looked through to its end, quotes opening and closing a quoted part (a
// doubled one does both): the separator is the one it has most of outside them.
bool CsvRows::FindSeparator(std::string_view text) {
    std::size_t at = Scanned;
    if (At == Scan::LineStart) {
        while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
        Start = Scanned = at;
        if (at == text.size() && !Ended) return false;
        At = Scan::Unquoted;
    }
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == Quote) {
            HeaderQuoted = !HeaderQuoted;
        } else if (!HeaderQuoted) {
            if (c == '\r' || c == '\n') break;
            for (std::size_t k = 0; k < std::size(CsvSeparators); ++k)
                if (c == CsvSeparators[k]) ++Counts[k];
        }
    }
    Scanned = at;
    if (at == text.size() && !Ended) {
        Unclosed = HeaderQuoted;
        return false;
    }
    Separator = CommaSeparator;
    std::size_t most = 0;
    for (std::size_t k = 0; k < std::size(CsvSeparators); ++k)
        if (Counts[k] > most) {
            most = Counts[k];
            Separator = CsvSeparators[k];
        }
    // Read again from the header's start, now as a row.
    Scanned = Start;
    At = Scan::LineStart;
    return true;
}

// No whole row yet: whether the one under way has grown too long to be one.
bool CsvRows::Grown(std::string_view text) {
    if (text.size() - Start <= MostCsvRowBytes) return false;
    Overlong = true;
    return true;
}

bool CsvRows::Next(std::vector<std::string>& fields) {
    fields.clear();
    if (Overlong) return false;
    const std::string_view text = Buffer;
    if (!BomLooked) {
        if (!Ended && text.size() < Utf8Bom.size() && Utf8Bom.substr(0, text.size()) == text)
            return false;
        if (text.substr(0, Utf8Bom.size()) == Utf8Bom) Start = Scanned = Utf8Bom.size();
        BomLooked = true;
    }
    Unclosed = false;
    if (Separator == FoundSeparator && !FindSeparator(text)) {
        (void)Grown(text); // told by TooLong
        return false;
    }
    const char stopChars[] = {Separator, '\r', '\n'};
    const std::string_view stops(stopChars, std::size(stopChars));
    // The row's end, looked for as ReadRow reads: a line end outside quotes.
    std::size_t at = Scanned;
    for (;;) {
        if (At == Scan::LineStart) {
            while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
            Start = at;
            if (at == text.size()) break;
            At = Scan::FieldStart;
        }
        if (At == Scan::FieldStart) {
            if (at == text.size()) break;
            if (text[at] == Quote) {
                ++at;
                At = Scan::Quoted;
            } else {
                At = Scan::Unquoted;
            }
        }
        if (At == Scan::Quoted) {
            const std::size_t quote = text.find(Quote, at);
            if (quote == std::string_view::npos) {
                at = text.size();
                break;
            }
            at = quote + 1;
            At = Scan::QuoteSeen;
        }
        if (At == Scan::QuoteSeen) {
            // A doubled quote goes on with the quoted part; anything else closes it.
            if (at == text.size()) break;
            if (text[at] == Quote) {
                ++at;
                At = Scan::Quoted;
                continue;
            }
            At = Scan::Unquoted;
        }
        const std::size_t stop = text.find_first_of(stops, at);
        if (stop == std::string_view::npos) {
            at = text.size();
            break;
        }
        at = stop + 1;
        if (text[stop] == Separator) {
            At = Scan::FieldStart;
            continue;
        }
        // A whole row: read up to its line end (a LF after a CR is an empty line after it).
        std::size_t position = Start;
        ReadRow(text.substr(0, at), position, fields, Separator);
        Start = Scanned = at;
        At = Scan::LineStart;
        return true;
    }
    Scanned = at;
    if (Start >= text.size()) return false;
    Unclosed = At == Scan::Quoted;
    if (Grown(text) || !Ended) return false;
    std::size_t position = Start;
    const bool row = ReadRow(text, position, fields, Separator);
    Start = Scanned = text.size();
    At = Scan::LineStart;
    return row;
}

// ---- Encodings ---------------------------------------------------------------------------

namespace {

constexpr std::string_view Utf16LeBom = "\xFF\xFE", Utf16BeBom = "\xFE\xFF";
constexpr unsigned char FirstNonAscii = 0x80;
constexpr char32_t HighSurrogates = 0xD800, LowSurrogates = 0xDC00, SurrogatesEnd = 0xE000;
constexpr char32_t FirstBeyondPlane0 = 0x10000;
constexpr int SurrogateBits = 10, ByteBits = 8;
constexpr std::size_t UnitBytes = 2, PairBytes = 4; // of a UTF-16 code unit, a surrogate pair

// Windows-1252's characters for the bytes 0x80 to 0x9F (where Latin-1 has controls); the five
// it leaves unassigned read as U+FFFD. The bytes from 0xA0 on are Latin-1's.
constexpr char32_t Windows1252High[] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
constexpr unsigned char FirstLatin1 = FirstNonAscii + std::size(Windows1252High);

void AppendWindows1252(std::string_view text, std::string& out) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < FirstNonAscii)
            out += c;
        else if (byte < FirstLatin1)
            AppendUtf8(out, Windows1252High[byte - FirstNonAscii]);
        else
            AppendUtf8(out, byte);
    }
}

// Whether the text is UTF-8; unless ended, it may stop inside a character.
bool IsUtf8(std::string_view text, bool ended) {
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < FirstNonAscii) {
            ++at;
            continue;
        }
        const Utf8Character c = DecodeUtf8(text, at);
        if (!c.WellFormed) return !ended && at + c.Length == text.size();
        at += c.Length;
    }
    return true;
}

std::string Byte(uint64_t at) {
    return "byte " + std::to_string(at + 1);
}

} // namespace

void CsvDecoding::Add(std::string_view piece, std::string& out) {
    if (!Failure.empty()) return;
    Held.append(piece);
    if (Is == Reading::Look) {
        if (Held.size() < EncodingLook) return;
        Choose(false);
    }
    Decode(false, out);
}

void CsvDecoding::End(std::string& out) {
    if (!Failure.empty()) return;
    if (Is == Reading::Look) Choose(true);
    Decode(true, out);
}

void CsvDecoding::Choose(bool ended) {
    const std::string_view look = Held;
    const auto marked = [&](std::string_view mark) { return look.substr(0, mark.size()) == mark; };
    const bool mayBe16 = Told == CsvEncoding::Found || Told == CsvEncoding::Utf16;
    std::size_t mark = 0;
    if (marked(Utf8Bom) && (Told == CsvEncoding::Found || Told == CsvEncoding::Utf8)) {
        Is = Reading::Utf8;
        mark = Utf8Bom.size();
    } else if (marked(Utf16LeBom) && mayBe16) {
        Is = Reading::Utf16Le;
        mark = Utf16LeBom.size();
    } else if (marked(Utf16BeBom) && mayBe16) {
        Is = Reading::Utf16Be;
        mark = Utf16BeBom.size();
    } else {
        switch (Told) {
        case CsvEncoding::Utf8: Is = Reading::Utf8; break;
        case CsvEncoding::Utf16: Is = Reading::Utf16Le; break; // as Windows writes it
        case CsvEncoding::Windows1252: Is = Reading::Windows1252; break;
        case CsvEncoding::Found:
            Is = IsUtf8(look, ended) ? Reading::Utf8 : Reading::Windows1252;
            break;
        }
    }
    Held.erase(0, mark);
    HeldAt = mark;
    if (Is == Reading::Windows1252) Said.emplace_back("read as Windows-1252");
    if (Is == Reading::Utf16Le) Said.emplace_back("read as UTF-16 LE");
    if (Is == Reading::Utf16Be) Said.emplace_back("read as UTF-16 BE");
}

void CsvDecoding::Decode(bool ended, std::string& out) {
    std::size_t used = Held.size();
    switch (Is) {
    case Reading::Look: return;
    case Reading::Utf8: used = DecodeUtf8(Held, ended, out); break;
    case Reading::Utf16Le:
    case Reading::Utf16Be: used = DecodeUtf16(Held, ended, out); break;
    case Reading::Windows1252: AppendWindows1252(Held, out); break;
    }
    Held.erase(0, used);
    HeldAt += used;
}

std::size_t CsvDecoding::DecodeUtf8(std::string_view text, bool ended, std::string& out) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t ascii = at;
        while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < FirstNonAscii)
            ++ascii;
        out.append(text.substr(at, ascii - at));
        at = ascii;
        if (at == text.size()) break;
        const Utf8Character c = ::DecodeUtf8(text, at);
        if (c.WellFormed) {
            out.append(text.substr(at, c.Length));
            NonAscii = true;
            at += c.Length;
            continue;
        }
        if (!ended && at + c.Length == text.size()) break; // the rest comes with the next piece
        if (Told == CsvEncoding::Utf8) {
            AppendUtf8(out, ReplacementCharacter);
            NotWellFormed("UTF-8", HeldAt + at);
            at += c.Length;
            continue;
        }
        if (!NonAscii) {
            // All ASCII so far, which Windows-1252 reads alike: the file is Windows-1252 whole.
            Is = Reading::Windows1252;
            Said.push_back("read as Windows-1252: not UTF-8 from " + Byte(HeldAt + at) +
                           " on, and only ASCII before it");
            AppendWindows1252(text.substr(at), out);
            return text.size();
        }
        Failure = "not UTF-8 from " + Byte(HeldAt + at) +
                  " on, though UTF-8 that is not ASCII came before it, which Windows-1252 would "
                  "read otherwise (--encoding says how to read it)";
        return at;
    }
    return at;
}

std::size_t CsvDecoding::DecodeUtf16(std::string_view text, bool ended, std::string& out) {
    const bool little = Is == Reading::Utf16Le;
    const auto unit = [&](std::size_t at) -> char32_t {
        const auto first = static_cast<unsigned char>(text[at]);
        const auto second = static_cast<unsigned char>(text[at + 1]);
        return little ? first | second << ByteBits : first << ByteBits | second;
    };
    std::size_t at = 0;
    while (at + UnitBytes <= text.size()) {
        const char32_t u = unit(at);
        if (u < HighSurrogates || u >= SurrogatesEnd) {
            AppendUtf8(out, u);
            at += UnitBytes;
            continue;
        }
        if (u < LowSurrogates) {
            const bool whole = at + PairBytes <= text.size();
            if (!whole && !ended) break; // its pair comes with the next piece
            const char32_t low = whole ? unit(at + UnitBytes) : 0;
            if (low >= LowSurrogates && low < SurrogatesEnd) {
                AppendUtf8(out, FirstBeyondPlane0 + ((u - HighSurrogates) << SurrogateBits) +
                                    (low - LowSurrogates));
                at += PairBytes;
                continue;
            }
        }
        AppendUtf8(out, ReplacementCharacter);
        NotWellFormed("UTF-16", HeldAt + at);
        at += UnitBytes;
    }
    if (ended && at < text.size()) {
        LeftOut = true;
        Said.push_back("an odd number of bytes: the last, " + Byte(HeldAt + at) +
                       ", is half a UTF-16 character; left out");
        at = text.size();
    }
    return at;
}

void CsvDecoding::NotWellFormed(const char* encoding, uint64_t at) {
    if (Replaced++ == 0)
        Said.push_back(Byte(at) + " starts no " + encoding +
                       " character: read as U+FFFD, as is any later such one");
}

// Built on the first call and shared afterwards. The order must match that of ContactCsvFields.
const std::vector<std::string>& ContactCsvHeader() {
    static const std::vector<std::string> header = [] {
        std::vector<std::string> names = {"UID", "Name", "Phone", "Street", "City", "State", "Zip"};
        for (std::size_t n = 1; n <= NoteColumns; ++n) names.push_back("Note " + std::to_string(n));
        return names;
    }();
    return header;
}

std::vector<std::string> ContactCsvFields(const ContactItem& contact) {
    // The order follows ContactCsvHeader. Missing notes give empty cells, so a row has 13 fields
    // whatever the contact holds.
    std::vector<std::string> fields = {contact.Uid,  contact.Name,  contact.Phone, contact.Street,
                                       contact.City, contact.State, contact.Zip};
    for (std::size_t n = 0; n < NoteColumns; ++n) {
        std::string note;
        if (n + 1 < NoteColumns) {
            if (n < contact.Notes.size()) note = contact.Notes[n];
        } else {
            // The last column takes every line from the sixth on.
            for (std::size_t more = n; more < contact.Notes.size(); ++more) {
                // With eight notes the last cell holds the sixth to eighth, divided by newlines.
                // Reading splits the cell there again, so they come back as separate notes.
                if (more > n) note += '\n';
                note += contact.Notes[more];
            }
        }
        fields.push_back(std::move(note));
    }
    return fields;
}

const std::vector<std::string>& NoteCsvHeader() {
    static const std::vector<std::string> header(std::begin(NoteCsvTitles),
                                                 std::end(NoteCsvTitles));
    return header;
}

std::vector<std::string> NoteCsvFields(const CalendarItem& item) {
    char date[16];
    if (item.Kind == CalendarKind::Reminder)
        std::snprintf(date, sizeof date, "--%02d-%02d", item.Month, item.Day);
    else if (item.Year != 0)
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", item.Year, item.Month, item.Day);
    else
        date[0] = '\0';
    return {item.Uid, date, item.Title, item.Description};
}

bool IsNoteCsvHeader(const std::vector<std::string>& titles) {
    if (titles.size() < NoteCsvColumns) return false;
    for (std::size_t i = 0; i < NoteCsvColumns; ++i) {
        const std::string title = NoteCsvTitles[i];
        // In any case, but no blanks around it.
        if (titles[i].size() != title.size() || Key(titles[i]) != Key(title)) return false;
    }
    return true;
}

CalendarItem NoteCsvItem(std::vector<std::string> row, Module module) {
    row.resize(NoteCsvColumns);
    CalendarItem item;
    item.Uid = row[0];
    item.Title = row[2];
    item.Summary = row[2];
    item.Description = row[3];
    int y = 0, m = 0, d = 0;
    if (std::sscanf(row[1].c_str(), "%4d-%2d-%2d", &y, &m, &d) == 3) {
        item.Year = y;
        item.Month = m;
        item.Day = d;
    } else if (std::sscanf(row[1].c_str(), "--%2d-%2d", &m, &d) == 2) {
        item.Kind = CalendarKind::Reminder;
        item.Summary = ReminderDescription(row[2]);
        item.Year = ReminderBaseYear;
        item.Month = m;
        item.Day = d;
    }
    if (item.Kind != CalendarKind::Reminder)
        item.Kind = module == Module::Calendar && y != 0 ? CalendarKind::Page
                    : module == Module::Todo             ? CalendarKind::Todo
                                                         : CalendarKind::Journal;
    // As the other formats have it: a dated page's or a journal page's summary is its first
    // line, a list's its title.
    if ((module == Module::Calendar && y != 0) || module == Module::Journal ||
        module == Module::Note)
        item.Summary = FirstLine(row[3]);
    return item;
}

struct ContactCsvReading::Columns {
    ::Header Known;
};

ContactCsvReading::ContactCsvReading() = default;
ContactCsvReading::~ContactCsvReading() = default;

bool ContactCsvReading::Header(const std::vector<std::string>& titles,
                               std::vector<std::string>& report) {
    Read = std::make_unique<Columns>(Columns{ReadHeader(titles)});
    if (Read->Known.Known) return true;
    report.push_back("the header names none of the known columns (a name, phone, address, "
                     "e-mail or notes)");
    Read.reset();
    return false;
}

bool ContactCsvReading::Row(const std::vector<std::string>& fields, int row, ContactItem& contact,
                            std::vector<std::string>& report) const {
    contact = ContactItem();
    return Read != nullptr && RowReader(Read->Known, fields, row, report).Read(contact);
}

bool ReadContactCsv(std::string_view text, std::vector<ContactItem>& contacts,
                    std::vector<std::string>& report) {
    CsvReader reader(text);
    std::vector<std::string> fields;
    if (!reader.Next(fields)) {
        report.push_back("no header row: the text is empty");
        return false;
    }
    ContactCsvReading reading;
    if (!reading.Header(fields, report)) return false;
    int row = 1;
    while (reader.Next(fields)) {
        ContactItem contact;
        if (reading.Row(fields, ++row, contact, report)) contacts.push_back(std::move(contact));
    }
    return true;
}
