/*
 * Answers the movie natives without decoding any video. The state they share is the World's
 * movie_ended queue: movie_play appends the calling object to it, and dispatch_movie_ended empties
 * it and sends each entry its event, so a script that waits for a movie's end can go on. The
 * remaining natives return fixed values from the shared stubs.
 */
#include "world/lib/movies.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "script/native_args.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/lib/native_stubs.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

namespace {

// Movie.Play's arguments: the file, then two the engine ignores, then the
// loop flag.
constexpr std::size_t kMovieFileArg = 0;
constexpr std::size_t kMovieLoopArg = 2;

}  // namespace

void register_movie_natives(script::Vm& vm) {
  script::register_native(vm, "Movie.Play", &movie_play);
  script::register_native(vm, "Movie.IsPlaying", &native_return_false);
  script::register_native(vm, "Movie.IsPaused", &native_return_false);
  script::register_native(vm, "Movie.GetWidth", &native_return_zero);
  script::register_native(vm, "Movie.GetHeight", &native_return_zero);
  script::register_native(vm, "Movie.Pause", &native_return_none);
  script::register_native(vm, "Movie.StopNow", &native_return_none);
  script::register_native(vm, "Movie.StopAtEnd", &native_return_none);
  script::register_native(vm, "MovieTexture.InitializeMovie", &native_return_none);
}

script::NativeResult movie_play(script::Vm& vm, std::optional<script::ObjId> self,
                                std::span<script::Value> args) {
  const std::string& file = script::arg_str(script::native_arg(args, kMovieFileArg));
  const bool looping = script::bool_arg(args, kMovieLoopArg);
  script::push_script_log_uncapped(
      vm, fmt::format("movie: not played (no video decoder yet): {}", file));
  // Without a calling object there is nobody to notify, and a looping movie has no end, so neither
  // case queues anything or needs a World.
  if (self && !looping) {
    QV7_TRY(World * world, checked_world(vm));
    // A refused movie still returns success, so the script runs on without its event. Nothing
    // removes duplicates: a movie played twice in a tick is queued twice.
    if (world->movie_ended.size() >= kMaxMovieEnds) {
      script::push_script_log(vm, fmt::format("MovieEnded refused: {} movies owe one (limit {})",
                                              world->movie_ended.size(), kMaxMovieEnds));
    } else {
      world->movie_ended.push_back(*self);
    }
  }
  return script::Value();
}

void dispatch_movie_ended(script::Vm& vm) {
  // Taking the whole list first leaves an empty queue behind, so a handler that plays another
  // movie cannot grow the list being walked.
  const std::vector<script::ObjId> ended = std::exchange(world_of(vm).movie_ended, {});
  for (const script::ObjId movie : ended) {
    // Tested at each movie's turn, because an earlier handler in this loop may have destroyed it.
    // call_event contains script errors, so one failing handler does not stop the rest.
    if (!vm.db.objects.at(movie).destroyed) (void)call_event(vm, movie, "MovieEnded");
  }
}

}  // namespace qv7::world
