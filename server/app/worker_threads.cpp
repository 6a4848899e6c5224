/*
 * Starts each listed worker as a detached pthread. Its entry function travels through the void*
 * argument to a small trampoline, which calls it.
 */
#include "server/app/worker_threads.h"

#include <pthread.h>

#include "server/app/tcp_listener.h"
#include "server/console/console_session.h"
#include "server/core/log.h"
#include "server/device/queue_sender.h"
#include "server/device/udp_server.h"

namespace {

void* RunWorker(void* arg) {
    // The entry was cast to void* when the thread was created; here it is cast back to the same
    // function type and called.
    reinterpret_cast<void (*)()>(arg)();
    return nullptr;
}

}  // namespace

std::vector<WorkerThread> ServerWorkerThreads() {
    return {
        {1, TcpDeviceListener}, {2, ConsoleListener},       {3, UdpDeviceServer},
        {7, OutboxSender},      {8, DownloadRequestSender},
    };
}

int StartWorkerThreads(const std::vector<WorkerThread>& threads) {
    for (const WorkerThread& worker : threads) {
        pthread_t handle;
        if (pthread_create(&handle, nullptr, RunWorker, reinterpret_cast<void*>(worker.entry)) !=
            0) {
            LogWrite("Nie moge utworzyc watku #%d\n", worker.number);
            return worker.number;
        }
        // Detaching lets the system free a thread's resources when it exits on its own, because
        // nothing ever joins these threads.
        pthread_detach(handle);
    }
    return 0;
}
