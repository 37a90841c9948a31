// A context with one real seam and fakes for the rest: the real process
// spawner (commands really run) or the real port probe (real sockets are
// asked). Integration tests take one as a base or a member.
#pragma once

#include "core/Context.h"
#include "core/Seams.h"
#include "support/Fakes.h"

namespace tv::test {

struct RealSpawnerWorld {
    RealSeams seams = MakeRealSeams();
    VirtualClock clock;
    ScriptedPrompts prompts;
    RecordingShell shell;
    FakePortProbe probe;
    CapturingConsole console;
    Context ctx{*seams.spawner, clock, prompts, shell, probe, console};
};

struct RealProbeWorld {
    RealSeams seams = MakeRealSeams();
    ScriptedSpawner spawner;
    VirtualClock clock;
    ScriptedPrompts prompts;
    RecordingShell shell;
    CapturingConsole console;
    Context ctx{spawner, clock, prompts, shell, *seams.probe, console};
};

}  // namespace tv::test
