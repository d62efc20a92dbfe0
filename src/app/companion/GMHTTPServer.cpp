#include "companion/GMHTTPServer.h"

#include "companion/GMHTTPServerEngine.h"
#include "companion/GMServicePublisher.h"

#include <QSysInfo>
#include <QThread>
#include <future>

namespace {

// Runs the call on the engine's thread and waits for it. The wait is a promise's, which
// ThreadSanitizer sees hand everything back; Qt's own blocking call is not instrumented.
template <typename Call> void runOnServerThread(GMHTTPServerEngine *engine, Call call)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    engine->post([&call, &done] {
        call();
        done.set_value();
    });
    finished.wait();
}

} // namespace

GMHTTPServer::GMHTTPServer(GMRouteTable *routes)
{
    m_settings.routes = routes;
}

void GMHTTPServer::updateEngine()
{
    if (!m_engine)
        return;
    GMHTTPServerEngine *engine = m_engine;
    const GMHTTPServerSettings settings = m_settings;
    runOnServerThread(engine, [engine, &settings] { engine->setSettings(settings); });
}

void GMHTTPServer::setRequestTimeLimit(int milliseconds)
{
    m_settings.timeLimit = milliseconds;
    updateEngine();
}

void GMHTTPServer::setMaximumBodySize(qint64 bytes)
{
    m_settings.maximumBodySize = bytes;
    updateEngine();
}

void GMHTTPServer::setConnectionLimits(const ConnectionLimits &limits)
{
    m_settings.limits = limits;
    updateEngine();
}

void GMHTTPServer::setPeerCheck(std::function<bool(const QHostAddress &peer)> check)
{
    m_settings.peerCheck = std::move(check);
    updateEngine();
}

GMHTTPServer::~GMHTTPServer()
{
    stop();
}

bool GMHTTPServer::start(GMError *error)
{
    if (isListening())
        return true;
    // The sockets, the parser and the kept answers get a thread of their own: on the main
    // thread every request waited for the windows' work, and every window for the requests.
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("GMHTTPServer"));
    auto *engine = new GMHTTPServerEngine(m_settings);
    engine->moveToThread(thread.get());
    thread->start();
    bool listening = false;
    GMError listenError;
    QThread *owner = QThread::currentThread();
    runOnServerThread(engine, [engine, owner, &listening, &listenError] {
        listening = engine->listen(&listenError);
        // Given back to be deleted where it was made, once its thread has ended.
        if (!listening)
            engine->moveToThread(owner);
    });
    if (!listening) {
        thread->quit();
        thread->wait();
        delete engine;
        GMError::set(error, listenError);
        return false;
    }
    m_thread = std::move(thread);
    m_engine = engine;
    if (m_publishes) {
        if (!m_publisher)
            m_publisher = std::make_unique<GMServicePublisher>();
        m_publisher->publish(m_serviceName.isEmpty() ? QSysInfo::machineHostName() : m_serviceName, m_types,
                             engine->listeningPort(), m_txtRecord);
    }
    return true;
}

void GMHTTPServer::stop()
{
    if (m_publisher)
        m_publisher->withdraw();
    if (!m_engine)
        return;
    GMHTTPServerEngine *engine = m_engine;
    QThread *owner = QThread::currentThread();
    // The connections close on their own thread; the engine then comes back here, where its
    // end waits for the handlers still running.
    runOnServerThread(engine, [engine, owner] {
        engine->close();
        engine->moveToThread(owner);
    });
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    m_engine = nullptr;
    delete engine;
}

bool GMHTTPServer::isListening() const
{
    return m_engine && m_engine->listeningPort() != 0;
}

quint16 GMHTTPServer::listeningPort() const
{
    return m_engine ? m_engine->listeningPort() : 0;
}

int GMHTTPServer::openConnectionCount() const
{
    return m_engine ? m_engine->openConnectionCount() : 0;
}

QString GMHTTPServer::publishedName() const
{
    return m_publisher && !m_publisher->publishedTypes().isEmpty() ? m_publisher->publishedName()
                                                                   : QSysInfo::machineHostName();
}

void GMHTTPServer::setTXTRecordDictionary(const QVariantMap &txtRecord)
{
    m_txtRecord = txtRecord;
    if (m_publisher)
        m_publisher->setTXTRecord(txtRecord);
}
