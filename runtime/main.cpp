// Process entry of onvifd: signals, log, task runner, main queue and timers,
// then the staged start-up and the main loop until SIGINT; ordered shutdown.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "bridge/service_config.h"
#include "platform/common_log.h"
#include "platform/common_sys.h"
#include "runtime/async_task.h"
#include "runtime/manager.h"
#include "runtime/mq.h"
#include "runtime/settings.h"
#include "runtime/timer.h"

namespace {

// Tasks still running at exit get this long to finish before the queue goes;
// a device request waits up to 30 s.
constexpr int kTaskDrainMs = 35000;

// The signal handler may only do async-signal-safe work: it writes the signal
// number into this pipe (and ends the loop for SIGINT); the reporter thread
// reads it and writes the log lines. Both ends stay open until process end so
// that a late signal never writes into a reused descriptor.
int s_signal_pipe[2] = {-1, -1};
constexpr unsigned char kReporterStop = 0;

void SignalHandle(int sig) {
    int savedErrno = errno;
    unsigned char byte = static_cast<unsigned char>(sig);
    if (s_signal_pipe[1] >= 0) {
        ssize_t n = write(s_signal_pipe[1], &byte, 1);
        (void)n;  // pipe full: the log line is lost, the signal still acts
    }
    if (sig == SIGINT) {
        // Mq_QuitLoop is async-signal-safe for a live queue; null would log.
        MqHandle *queue = OnvifMain_Queue();
        if (queue) Mq_QuitLoop(queue);
    }
    errno = savedErrno;
}

void *SignalReporter(void *) {
    prctl(PR_SET_NAME, "SignalReporter", 0, 0, 0);
    for (;;) {
        unsigned char byte = 0;
        ssize_t n = read(s_signal_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == kReporterStop) break;
        int sig = byte;
        LOG_AS(COMMON_LOG_WARN, "[WARN ]", "SignalHandle", "recv signal %d\n", sig);
        if (sig == SIGINT)
            LOG_AS(COMMON_LOG_WARN, "[WARN ]", "SignalHandle", "RECV SIGINT! now exit\n");
        else if (sig == SIGPIPE)
            LOG_AS(COMMON_LOG_WARN, "[WARN ]", "SignalHandle", "RECV SIGPIPE! \n");
    }
    return nullptr;
}

void InstallSignal(int sig) {
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = SignalHandle;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

void StopReporter(pthread_t reporter, bool started) {
    if (!started) return;
    unsigned char stop = kReporterStop;
    // Blocking write is fine here: the reporter keeps draining the pipe.
    int fl = fcntl(s_signal_pipe[1], F_GETFL);
    if (fl >= 0) fcntl(s_signal_pipe[1], F_SETFL, fl & ~O_NONBLOCK);
    while (write(s_signal_pipe[1], &stop, 1) < 0 && errno == EINTR) {}
    if (fl >= 0) fcntl(s_signal_pipe[1], F_SETFL, fl);
    pthread_join(reporter, nullptr);
}

}  // namespace

int main(int, char **) {
    if (pipe2(s_signal_pipe, O_CLOEXEC) == 0) {
        fcntl(s_signal_pipe[1], F_SETFL, fcntl(s_signal_pipe[1], F_GETFL) | O_NONBLOCK);
    } else {
        s_signal_pipe[0] = s_signal_pipe[1] = -1;
    }
    InstallSignal(SIGINT);
    InstallSignal(SIGPIPE);
    prctl(PR_SET_NAME, "tarq_onvifserver", 0, 0, 0);
    // Before any other thread exists, so that every thread inherits the block
    // and only the timer wait thread receives the timer signal.
    Timer_BlockSignal();

    CommonLog *log = nullptr;
    Common_Log_Create(&log, "Onvif", COMMON_LOG_DEBUG);
    Common_Log_SetDefaultHandle(log);
    Common_RegistSigHandle(SIGSEGV);
    Common_RegistSigHandle(SIGILL);
    Common_RegistSigHandle(SIGABRT);
    if (Settings_Get().servicePassword.empty())
        LOG_WARN(
            "ONVIF_SERVICE_PASSWORD is not set: the configuration service will refuse "
            "the daemon's own requests\n");

    pthread_t reporter;
    bool reporterStarted =
        s_signal_pipe[0] >= 0 && pthread_create(&reporter, nullptr, SignalReporter, nullptr) == 0;

    AsyncTaskRunner *runner = nullptr;
    MqHandle *queue = nullptr;
    if (Utils_AsyncTaskInit(&runner, AsyncTaskHandle) != 0) {
        LOG_ERR("async task init failed\n");
    } else if (Mq_Init(&queue, 0) != 0) {
        LOG_ERR("mq init failed\n");
    } else {
        OnvifMain_SetHandles(queue, runner);
        if (Timer_Init(ONVIF_TIMER_COUNT, queue) != 0) {
            LOG_ERR("timer init failed\n");
            OnvifMain_SetHandles(nullptr, runner);
            Mq_Uninit(&queue);
        } else {
            Utils_AsyncTaskAdd(runner, ONVIF_TASK_REST_INIT, 0, nullptr, 0);
            Mq_MsgLoop(queue, HandleTimerData, HandleMsgData, HandleReqData);

            // The start-up chain may still be mid-stage; let it finish so that
            // nothing posts to the queue once it is gone.
            OnvifMain_QuiesceTasks(kTaskDrainMs);
            OnvifMgr_Uninit();
            RestOnvif_Uninit();
            Timer_Uninit();
            OnvifMain_SetHandles(nullptr, runner);
            Mq_Uninit(&queue);
        }
    }

    StopReporter(reporter, reporterStarted);
    Common_Log_Destroy(&log);
    printf("exit normally\n");
    fflush(stdout);
    return 0;
}
