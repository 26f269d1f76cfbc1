#pragma once
// Advances the animation one frame: maybe start an arm, fade every triangle, let every running
// arm drop a triangle at its tip, turn 15 degrees and grow one pixel.
void StepSpiral();
