#pragma once

#include <QHostAddress>
#include <QtGlobal>
#include <functional>

class GMRouteTable;

// What one connection may take of the server. A client that holds a connection without
// finishing its request, or keeps one open doing nothing, must not keep others out.
struct GMHTTPConnectionLimits
{
    // From the connection (or the first byte of a later request) to the end of its head.
    int headMilliseconds = 5000;
    // The longest pause while a body arrives.
    int bodyPauseMilliseconds = 10000;
    // A kept-alive connection with no request and no reply under way.
    int idleMilliseconds = 15000;
    // Open connections of one peer and of all peers; the benchmark's 64 connections fit.
    int perPeer = 100;
    int inAll = 400;
};

// Everything the server's socket side works by, handed to its thread as one copy.
struct GMHTTPServerSettings
{
    // The routes take JSON of words and settings: tens of thousands of words fit many times.
    static constexpr qint64 kDefaultMaximumBodySize = 16 * 1024 * 1024;

    GMRouteTable *routes = nullptr;
    QHostAddress listenAddress = QHostAddress::Any;
    quint16 port = 8000;
    int timeLimit = 120000;
    qint64 maximumBodySize = kDefaultMaximumBodySize;
    GMHTTPConnectionLimits limits;
    std::function<bool(const QHostAddress &peer)> peerCheck;
};
