// HostCalls: the one operation the game needs from a phone's host activity: call a static void
// method of the host class by name and signature. A platform implements it (the JNI host on
// phones, the desktop host activity on the desktop); the program sets the one in use, which the
// game's bridge calls through.
#pragma once

namespace engine {

class HostCalls {
public:
    virtual ~HostCalls() = default;
    // Looks the static method up on classPath and calls it. False when the lookup failed (the
    // call is then skipped, silently).
    virtual bool callStaticVoidMethod(const char* classPath, const char* method,
                                      const char* signature) = 0;
};

// The host calls in use; nullptr when there is no host. May be set from the thread that loads the
// library.
void setHostCalls(HostCalls* host);
HostCalls* hostCalls();

} // namespace engine
