// Characters of a store's text that a person must see rather than have obeyed, and the one way
// each is shown: the window's labels and lists, and the headless front end's text and CSV.
//
// Hidden characters are those that would make a name read as something it is not, or break the
// row it stands in:
//   - control characters (C0, DEL, C1), which break rows and drive terminals;
//   - bidirectional embeddings, overrides, isolates and marks (U+061C, U+200E/F, U+202A-202E,
//     U+2066-2069), which reorder what follows ("invoice<RLO>fdp.exe" reads "invoiceexe.pdf");
//   - every other default-ignorable code point, drawn as nothing (zero-width space and joiners,
//     U+2060-206F, the byte-order mark, soft hyphen, variation selectors, Hangul fillers, tag
//     characters, ...), so two names that differ only by one look the same;
//   - interlinear annotation marks (U+FFF9-FFFB), which hide the text between them, and the line
//     and paragraph separators (U+2028/9), which break a row as a newline does.
// Joiners and variation selectors are also part of some scripts and emoji; a name that holds one
// shows it marked, which costs looks, never the truth.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnel {

// How a control character is shown: as its Unicode symbol (U+2400 + c, U+2421 for DEL) where a
// person reads a window, or as "\x1B" where the text goes to a terminal. C1 controls have no
// symbol and are always "\x9B"; every other hidden character is always "\u202E" ("\xAD" below
// U+0100, "\U000E0041" beyond the first plane).
enum class ControlCharacters { Symbols, Escapes };

// The longest form a hidden character is shown in ("\U000E0041").
inline constexpr std::size_t kShownFormMax = 10;

// The code units of the first character of `text` when it is hidden (one, or the two of a pair),
// else 0.
std::size_t HiddenUnits(std::u16string_view text) noexcept;

// How `character`, a hidden character as HiddenUnits measured it, is shown; a view into `form`.
std::u16string_view ShownForm(std::u16string_view character, ControlCharacters shown,
                              char16_t (&form)[kShownFormMax]) noexcept;

bool HasHiddenCharacters(std::u16string_view text) noexcept;

// `text` with each hidden character in its shown form.
std::u16string VisibleText(std::u16string_view text, ControlCharacters shown);

} // namespace tarnel
