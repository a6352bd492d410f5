#pragma once

#include "Clap/ClapAbi.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
    #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

// Runs the framework's message loop for one plug-in instance.
//
// On Linux the framework services its timers, async updates and X11 events through file
// descriptors. When the host offers posix-fd-support or timer-support, those descriptors are
// registered with the host and the host's main thread becomes the framework's message thread, so
// the editor and every main-thread call share one thread. A host that offers neither gets the
// framework's usual private message thread (and no editor). On Windows the host's own message
// loop drives the framework and this class does nothing.
class ClapPrivateMessageThread;

class ClapEventLoop
#if JUCE_LINUX || JUCE_BSD
    : private juce::LinuxEventLoopInternal::Listener
#endif
{
public:
    explicit ClapEventLoop (const clap_host& host);
    ~ClapEventLoop()
#if JUCE_LINUX || JUCE_BSD
        override
#endif
        ;

    // Main thread, from the plug-in's init and destroy.
    void attach();
    void detach();

    // True when the framework's message thread is the host's main thread, so an editor may open.
    bool runsOnHostThread() const noexcept { return hostDriven; }

    // Host callbacks, main thread.
    void onFd (int fd, uint32_t flags);
    void onTimer (clap_id timerId);

private:
    const clap_host& host;
    bool hostDriven = false;

#if JUCE_LINUX || JUCE_BSD
    void fdCallbacksChanged() override;
    void syncRegisteredFds();
    static void dispatchPendingMessages();

    const clap_host_posix_fd_support* fdSupport = nullptr;
    const clap_host_timer_support* timerSupport = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
    std::vector<int> registeredFds;
    bool attached = false;
    std::unique_ptr<juce::SharedResourcePointer<ClapPrivateMessageThread>> privateThread;
#endif

    JUCE_DECLARE_NON_COPYABLE (ClapEventLoop)
};
