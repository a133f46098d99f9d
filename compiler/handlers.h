// One handler per MML command. The pass calls each with the reading position just past the
// command's first byte; the handler reads its operands, appends its bytes and returns.
#pragma once

#include "compiler/compile_state.h"

namespace velkc {

// Header directives ('#').
void compileDirective(CompileState& state);

// Notes, rests, lengths, octave and transposition.
void compileNote(CompileState& state, int letter);
void compileRest(CompileState& state);
void compileDefaultLength(CompileState& state);
void compileOctave(CompileState& state);
void compileOctaveUp(CompileState& state);
void compileOctaveDown(CompileState& state);
void compileTranspose(CompileState& state);

// Envelope, LFO and tone blocks (after '@').
void compileEnvelope(CompileState& state);
void compileLfo(CompileState& state);
void compileToneBlock(CompileState& state);

// Loops, subroutines, jumps, track end, redirection.
void compileLoopBegin(CompileState& state);
void compileLoopEnd(CompileState& state);
void compileColon(CompileState& state);
void compileSlash(CompileState& state);
void compileSemicolon(CompileState& state);
void compileSubroutineMark(CompileState& state);
void compileJumpMark(CompileState& state);
void compileRedirect(CompileState& state);
void compileTrackStart(CompileState& state);
void compileSongJump(CompileState& state);

// Parameters and register writes.
void compileRate(CompileState& state);
void compileVolume(CompileState& state);
void compileAux(CompileState& state);
void compileGate(CompileState& state);
void compileRegisterWrite(CompileState& state);
void compileAt(CompileState& state);

}  // namespace velkc
