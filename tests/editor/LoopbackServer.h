/*
    A tiny HTTP server on 127.0.0.1 for the submission tests: it records every
    request (method, path, headers, body) and answers in one of three ways.
    Every connection is served on a thread of its own. Every wait is bounded; the
    destructor stops the server.
*/
#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace quoril::test
{

/** Keeps the client's requests to 127.0.0.1 off any proxy: curl honours the
    proxy settings of the environment. Call before the first request. */
inline void bypassProxiesForLoopback()
{
    for (const auto* name : { "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY" })
        unsetenv (name);

    setenv ("no_proxy", "127.0.0.1,localhost", 1);
    setenv ("NO_PROXY", "127.0.0.1,localhost", 1);
}

class LoopbackServer
{
public:
    enum class Answer
    {
        okAfterDelay, // 200 once answerDelayMs has passed after the request
        redirect,     // 302 to another path at once, keeping the connection open
        never         // holds the connection and says nothing
    };

    struct Request
    {
        juce::String method, path, body;
        juce::StringPairArray headers; // keys compared without regard to case
        int numContentLengthHeaders = 0;
    };

    explicit LoopbackServer (Answer answerToGive, int answerDelayMs = 0)
        : answer (answerToGive), delayMs (answerDelayMs)
    {
        listening = listener.createListener (0, "127.0.0.1");
        if (listening)
            worker = std::thread ([this] { serve(); });
    }

    ~LoopbackServer()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
        for (auto& t : connectionThreads)
            t.join();
    }

    bool isListening() const { return listening; }
    int port() const { return listener.getBoundPort(); }

    juce::String address (const juce::String& path = "/preset-api/submit") const
    {
        return "http://127.0.0.1:" + juce::String (port()) + path;
    }

    /** Waits until this many requests have arrived; false after timeoutMs. */
    bool waitForRequests (size_t count, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                 [&] { return received.size() >= count; });
    }

    /** Waits until the client has closed a connection; false after timeoutMs. */
    bool waitForClientToHangUp (int timeoutMs)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return clientHungUp; });
    }

    std::vector<Request> requests() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return received;
    }

    bool hasAnswered() const { return answered; }

private:
    void serve()
    {
        while (! stop)
        {
            if (listener.waitUntilReady (true, 20) != 1)
                continue;

            // Each connection on a thread of its own: a client may open a new one
            // while an earlier one is still open.
            if (auto* connection = listener.waitForNextConnection())
                connectionThreads.emplace_back ([this, connection]
                                                {
                                                    serveConnection (*connection);
                                                    delete connection;
                                                });
        }
    }

    void serveConnection (juce::StreamingSocket& connection)
    {
        juce::MemoryBlock pending;

        while (! stop)
        {
            Request request;

            if (! readRequest (connection, pending, request))
                break;

            {
                const std::lock_guard<std::mutex> lock (mutex);
                received.push_back (request);
            }
            changed.notify_all();

            if (answer == Answer::okAfterDelay)
            {
                for (auto until = juce::Time::getMillisecondCounter() + (juce::uint32) delayMs;
                     ! stop && juce::Time::getMillisecondCounter() < until;)
                    juce::Thread::sleep (5);

                answered = true;
                send (connection, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
                                  "Connection: close\r\n\r\nok");
                break;
            }

            if (answer == Answer::redirect)
            {
                answered = true;
                send (connection, "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n");
            }
        }
    }

    /** Reads one request; false when the client hangs up or the server stops. */
    bool readRequest (juce::StreamingSocket& connection, juce::MemoryBlock& pending, Request& request)
    {
        const auto headerEnd = [&pending]
        {
            const auto text = pending.toString();
            return text.indexOf ("\r\n\r\n");
        };

        while (headerEnd() < 0)
            if (! readMore (connection, pending))
                return false;

        const auto end = headerEnd();
        const auto lines = juce::StringArray::fromLines (pending.toString().substring (0, end));
        const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});
        request.method = requestLine[0];
        request.path = requestLine[1];

        for (int i = 1; i < lines.size(); ++i)
        {
            const auto name = lines[i].upToFirstOccurrenceOf (":", false, false).trim();
            request.headers.set (name, lines[i].fromFirstOccurrenceOf (":", false, false).trim());
            if (name.equalsIgnoreCase ("Content-Length"))
                ++request.numContentLengthHeaders;
        }

        pending.removeSection (0, (size_t) end + 4);

        if (request.headers["Expect"].equalsIgnoreCase ("100-continue"))
            send (connection, "HTTP/1.1 100 Continue\r\n\r\n");

        // A GET carries no body whatever its headers say (a client that turns a
        // redirected POST into a GET may keep the POST's Content-Length).
        const auto length = request.method == "GET" ? (size_t) 0
                                                    : (size_t) request.headers["Content-Length"].getIntValue();

        while (pending.getSize() < length)
            if (! readMore (connection, pending))
                return false;

        request.body = juce::String::fromUTF8 (static_cast<const char*> (pending.getData()), (int) length);
        pending.removeSection (0, length);
        return true;
    }

    bool readMore (juce::StreamingSocket& connection, juce::MemoryBlock& pending)
    {
        while (! stop)
        {
            const auto ready = connection.waitUntilReady (true, 20);

            if (ready == 0)
                continue;

            char buffer[4096];
            const auto numRead = ready > 0 ? connection.read (buffer, (int) sizeof (buffer), false) : 0;

            if (numRead <= 0)
            {
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    clientHungUp = true;
                }
                changed.notify_all();
                return false;
            }

            pending.append (buffer, (size_t) numRead);
            return true;
        }

        return false;
    }

    static void send (juce::StreamingSocket& connection, const char* text)
    {
        connection.write (text, (int) std::strlen (text));
    }

    const Answer answer;
    const int delayMs;

    juce::StreamingSocket listener;
    bool listening = false;
    std::atomic<bool> stop { false }, answered { false };

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Request> received;
    bool clientHungUp = false;

    std::thread worker;
    std::vector<std::thread> connectionThreads; // touched by the accepting thread only
};

/** Checks that the request is the submission's POST of exactly this form. */
inline void expectFormPost (const LoopbackServer::Request& request, const juce::String& form)
{
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.path, "/preset-api/submit");
    EXPECT_EQ (request.headers["Content-Type"], "application/x-www-form-urlencoded");
    EXPECT_EQ (request.numContentLengthHeaders, 1);
    EXPECT_EQ (request.headers["Content-Length"].getIntValue(), (int) form.getNumBytesAsUTF8());
    EXPECT_EQ (request.body, form);
}

} // namespace quoril::test
