// The phone library's entry points (JniEntryPoints.cpp): what the JVM bridge test reaches of them.
#pragma once

#include "platform/android/JniHost.h"

// The host the start hook created; nullptr before the library is loaded.
JniHost* jniHost();
