// A day's page that holds items from elsewhere: each keeps the lines it was written as, and the
// lines the user typed that belong to none are the page's own. The page is told apart again by
// lining its lines up with the ones each item was last written as: a line that stayed keeps its
// item; one typed in place of an item's line, or under one with no blank line between, is that
// item's; any other is the page's own.
#pragma once
#include <string>
#include <vector>

struct PageParts {
    std::vector<std::string> Own;                 // the page's own lines (blank ones too)
    std::vector<std::vector<std::string>> Shares; // each share's lines now, in the given order
};

// The page's lines told apart into the shares whose lines were last written as given.
PageParts SplitPage(const std::vector<std::string>& lines,
                    const std::vector<std::vector<std::string>>& written);
// The page's lines made again from its parts: its own lines, then each share after a blank
// line (a share with no lines is left out).
std::vector<std::string> JoinPage(const PageParts& parts);
// Whether the lines hold any text.
bool AnyText(const std::vector<std::string>& lines);
