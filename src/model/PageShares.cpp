#include "model/PageShares.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr int OwnLine = -1; // a line of the page's own

bool IsBlankLine(const std::string& line) {
    return line.find_first_not_of(' ') == std::string::npos;
}

// The longest common subsequence of the two lists of lines, as pairs of indexes; pages are a
// few dozen lines, so the table is small.
std::vector<std::pair<std::size_t, std::size_t>> Matched(const std::vector<std::string>& a,
                                                         const std::vector<std::string>& b) {
    std::vector<std::vector<int>> length(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            length[i][j] = a[i] == b[j] ? length[i + 1][j + 1] + 1
                                        : std::max(length[i + 1][j], length[i][j + 1]);
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] == b[j]) {
            pairs.emplace_back(i++, j++);
        } else if (length[i + 1][j] >= length[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return pairs;
}

// How alike two lines are, from 0 to 1: twice their common characters in order over both
// lengths.
double Likeness(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return 0;
    std::vector<int> row(b.size() + 1, 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        int diagonal = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            const int above = row[j + 1];
            row[j + 1] = a[i] == b[j] ? diagonal + 1 : std::max(row[j], row[j + 1]);
            diagonal = above;
        }
    }
    return 2.0 * row[b.size()] / static_cast<double>(a.size() + b.size());
}

// A line typed in place of a line of a share is told by how much of it stayed.
constexpr double MostlyAlike = 0.5;

} // namespace

bool AnyText(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return !IsBlankLine(line); });
}

PageParts SplitPage(const std::vector<std::string>& lines,
                    const std::vector<std::vector<std::string>>& written) {
    // The shares' lines as one list, each tagged with its share; blank lines tag none.
    std::vector<std::string> old;
    std::vector<int> oldShare;
    for (std::size_t s = 0; s < written.size(); ++s)
        for (const std::string& line : written[s]) {
            old.push_back(line);
            oldShare.push_back(IsBlankLine(line) ? OwnLine : static_cast<int>(s));
        }
    std::vector<int> share(lines.size(), OwnLine);
    const auto pairs = Matched(old, lines);
    for (const auto& [o, n] : pairs) share[n] = oldShare[o];
    // Between two lines that stayed: a line typed in place of a share's line, and mostly
    // alike, is the share's.
    std::size_t o = 0, n = 0;
    for (std::size_t k = 0; k <= pairs.size(); ++k) {
        const std::size_t oEnd = k < pairs.size() ? pairs[k].first : old.size();
        const std::size_t nEnd = k < pairs.size() ? pairs[k].second : lines.size();
        for (std::size_t j = n, from = o; j < nEnd; ++j) {
            if (IsBlankLine(lines[j])) continue;
            std::size_t best = oEnd;
            double bestLikeness = MostlyAlike;
            for (std::size_t i = from; i < oEnd; ++i)
                if (oldShare[i] != OwnLine && Likeness(old[i], lines[j]) >= bestLikeness) {
                    best = i;
                    bestLikeness = Likeness(old[i], lines[j]);
                }
            if (best == oEnd) continue;
            share[j] = oldShare[best];
            from = best + 1;
        }
        o = oEnd + 1;
        n = nEnd + 1;
    }
    // A line typed under a share's line, with no blank line between, is the share's too.
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (share[i] == OwnLine && !IsBlankLine(lines[i]) && !IsBlankLine(lines[i - 1]) &&
            share[i - 1] != OwnLine &&
            std::none_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.second == i; }))
            share[i] = share[i - 1];
    PageParts parts;
    parts.Shares.resize(written.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (share[i] == OwnLine)
            parts.Own.push_back(lines[i]);
        else
            parts.Shares[static_cast<std::size_t>(share[i])].push_back(lines[i]);
    }
    // The blank lines that stood between the shares are no text of the page's own.
    if (!AnyText(parts.Own)) parts.Own.clear();
    while (!parts.Own.empty() && IsBlankLine(parts.Own.back())) parts.Own.pop_back();
    while (!parts.Own.empty() && IsBlankLine(parts.Own.front())) parts.Own.erase(parts.Own.begin());
    return parts;
}

std::vector<std::string> JoinPage(const PageParts& parts) {
    std::vector<std::string> lines = parts.Own;
    while (!lines.empty() && IsBlankLine(lines.back())) lines.pop_back();
    for (const std::vector<std::string>& share : parts.Shares) {
        if (share.empty()) continue;
        if (!lines.empty()) lines.emplace_back();
        lines.insert(lines.end(), share.begin(), share.end());
    }
    return lines;
}
