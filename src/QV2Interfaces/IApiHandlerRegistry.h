#pragma once

class IEventConsumer;
class IFSEventControlCommandConsumer;
class IFSNotificationConsumer;
class IFSNotificationProducer;

// Where the socket API's pushing protocol handlers sign on and off for what they pass on: the
// events, the members' events, the watchers' notifications and control commands. The supervisor
// hands itself in when it is made and takes itself back when it goes; without one a handler
// registers nowhere (and says so in the log). The calls come from the socket API's thread.
class IApiHandlerRegistry
{
public:
    virtual ~IApiHandlerRegistry() = default;

    virtual bool registerUserEventConsumer(IEventConsumer *consumer) = 0;
    virtual bool unregisterUserEventConsumer(IEventConsumer *consumer) = 0;
    virtual bool registerEventConsumer(IEventConsumer *consumer) = 0;
    virtual bool unregisterEventConsumer(IEventConsumer *consumer) = 0;
    // A new producer makes the watchers announce every watched folder again.
    virtual bool registerNotificationProducer(IFSNotificationProducer *producer) = 0;
    virtual bool unregisterNotificationProducer(IFSNotificationProducer *producer) = 0;
    virtual bool registerNotificationConsumer(IFSNotificationConsumer *consumer) = 0;
    virtual bool unregisterNotificationConsumer(IFSNotificationConsumer *consumer) = 0;
    virtual bool registerFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer) = 0;
    virtual bool unregisterFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer) = 0;

    // The registry in force, or null; safe from any thread.
    static IApiHandlerRegistry *current();
    // Hands one in (null takes it back); takeBack() forgets it only if it is still `registry`.
    static void handIn(IApiHandlerRegistry *registry);
    static void takeBack(IApiHandlerRegistry *registry);
};
