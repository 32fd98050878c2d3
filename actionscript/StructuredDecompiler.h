#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvan {

struct DecompileStats;

// Writes the actions (the bytes of a list before its zero byte) as source text that reads like what a
// person wrote: loops, switch, conditions with && || and ?:, for..in, try, with, tellTarget, functions
// with their bodies, ActionScript 2 classes. Whatever cannot be structured is shown with labelled gotos in
// comments. Lines end with "\n"; every line is indented by indentLevel tabs.
void DecompileStructured(std::span<const uint8_t> actions, uint8_t indentLevel, std::string& text,
                         DecompileStats& stats);

}  // namespace korvan
