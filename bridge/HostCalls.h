// HostCalls: the one operation the game needs from the host activity: call a static void method
// of the host class by name and signature. Implemented by the JNI glue on phones and by the
// desktop host activity on the desktop.
#pragma once

class HostCalls {
public:
    virtual ~HostCalls() = default;
    // Looks the static method up on classPath and calls it. False when the lookup failed (the
    // call is then skipped, silently).
    virtual bool callStaticVoidMethod(const char* classPath, const char* method,
                                      const char* signature) = 0;
};

// The host class path in slash form, fixed at build time.
extern const char* const hostClassPath;

void setHostCalls(HostCalls* host);
HostCalls* hostCalls();
