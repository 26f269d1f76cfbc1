#pragma once
// Resource identifiers, shared by the resource script and the code.
#define IDI_TOVAN 1
// The saver's name, which the Display control panel lists.
#define IDS_DESCRIPTION 1
