// Reaching a phone entry without stepping: the paged list and the find by name prefix.
#pragma once

void ListPhoneBook();
void FindEntries();
