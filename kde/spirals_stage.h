#pragma once
// The one animation of the process: the core's state is the process's own, so the greeter's
// screens (one Spirals item each) share it. Each tick steps it once and draws it into every screen
// that is shown, each from its top-left corner at its own scale (the picture as large as the
// largest needs); a screen that is hidden keeps the mask of its last draw and is brought up to
// date, exactly, when it shows again. The tick runs while a screen is shown and the frame count
// is not reached, at the settings' delay; nothing else wakes it.
class SpiralsItem;

namespace SpiralsStage {

// An item complete (its settings set) or going away.
void Add(SpiralsItem* item);
void Remove(SpiralsItem* item);
// Something that decides what is drawn or whether to tick changed (a size, a scale, shown or
// hidden): one pass soon, coalesced, which draws without a step.
void Changed();

int Steps();
bool Holding();

}  // namespace SpiralsStage
