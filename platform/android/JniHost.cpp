// JniHost: the JNI implementation of the host calls (see JniHost.h). It leaves no Java exception
// pending behind it and keeps no state beyond the VM and the host class.
#include "platform/android/JniHost.h"

#include <cstring>

namespace {

// Detaches a thread that JniHost attached when that thread ends, so the VM does not keep a dead
// thread (and can shut down without waiting for it).
struct AttachedThread {
    JavaVM* vm = nullptr;
    ~AttachedThread() {
        if (vm) {
            vm->DetachCurrentThread();
        }
    }
};

thread_local AttachedThread attachedThread;

// Pending exceptions from a failed lookup are part of the silent skip.
void clearPending(JNIEnv* env) {
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
    }
}

} // namespace

JniHost::JniHost(JavaVM* vm, JNIEnv* loadingEnv, const char* classPath)
    : vm_(vm), classPath_(classPath) {
    jclass local = loadingEnv->FindClass(classPath_);
    if (!local) {
        clearPending(loadingEnv);
        return;
    }
    hostClass_ = static_cast<jclass>(loadingEnv->NewGlobalRef(local));
    loadingEnv->DeleteLocalRef(local);
}

JniHost::~JniHost() {
    // Never attaches here: a host torn down while the VM shuts down just leaves the reference.
    void* e = nullptr;
    if (hostClass_ && vm_->GetEnv(&e, JNI_VERSION_1_6) == JNI_OK) {
        static_cast<JNIEnv*>(e)->DeleteGlobalRef(hostClass_);
    }
}

JNIEnv* JniHost::env() {
    void* env = nullptr;
    const jint got = vm_->GetEnv(&env, JNI_VERSION_1_6);
    if (got == JNI_OK) {
        return static_cast<JNIEnv*>(env);
    }
    if (got != JNI_EDETACHED) {
        return nullptr;
    }
    JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>(kAttachedThreadName), nullptr};
    if (vm_->AttachCurrentThread(&env, &args) != JNI_OK) {
        return nullptr;
    }
    attachedThread.vm = vm_;
    return static_cast<JNIEnv*>(env);
}

jclass JniHost::findClass(JNIEnv* env, const char* classPath) {
    if (hostClass_ && std::strcmp(classPath, classPath_) == 0) {
        return static_cast<jclass>(env->NewLocalRef(hostClass_));
    }
    return env->FindClass(classPath);
}

bool JniHost::callStaticVoidMethod(const char* classPath, const char* method,
                                   const char* signature) {
    JNIEnv* e = env();
    if (!e) {
        return false;
    }
    jclass cls = findClass(e, classPath);
    if (!cls) {
        clearPending(e);
        return false;
    }
    jmethodID id = e->GetStaticMethodID(cls, method, signature);
    if (!id) {
        clearPending(e);
        e->DeleteLocalRef(cls);
        return false;
    }
    e->CallStaticVoidMethod(cls, id);
    if (e->ExceptionCheck()) {
        // The host's failure is its own; the game goes on as if the call had been made.
        e->ExceptionDescribe();
        e->ExceptionClear();
    }
    e->DeleteLocalRef(cls);
    return true;
}
