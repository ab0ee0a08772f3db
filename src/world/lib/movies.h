#pragma once
// Movies. There is no video playback: Movie.Play logs the file it was asked
// for and reports a movie that does not loop as ended on the next tick.

#include <cstddef>
#include <optional>
#include <span>

#include "script/ids.h"
#include "script/native_fn.h"
#include "script/value.h"

namespace qv7::world {

// Movies owed a MovieEnded at most, from one tick to the next: a script can
// play a movie in a loop, and a real level ends a few at once.
inline constexpr std::size_t kMaxMovieEnds = 4096;

// Registers, in this order: Movie.Play, Movie.IsPlaying, Movie.IsPaused,
// Movie.GetWidth, Movie.GetHeight, Movie.Pause, Movie.StopNow,
// Movie.StopAtEnd, MovieTexture.InitializeMovie.
void register_movie_natives(script::Vm& vm);

// Movie.Play(File, ..., bLoop): logs "movie: not played (no video decoder
// yet): <file>" and queues the calling movie for MovieEnded unless it loops
// (past kMaxMovieEnds, it logs the refusal instead).
// Queuing without a World fails the call with "no world loaded".
script::NativeResult movie_play(script::Vm& vm, std::optional<script::ObjId> self,
                                std::span<script::Value> args);

// Sends MovieEnded to every movie queued so far, in order, skipping
// destroyed ones. Movies queued during these events wait for the next call.
void dispatch_movie_ended(script::Vm& vm);

}  // namespace qv7::world
