#include "RouteTable.h"

#include "Handlers.h"
#include "ResumableHandlers.h"

namespace server {

namespace {

const RouteEntry kRoutes[] = {
    RouteEntry::onNetworkThread(Route::Faq, faqReply),
    RouteEntry::onNetworkThread(Route::Health, healthReply),
    RouteEntry::onNetworkThread(Route::Metrics, metricsReply),
    RouteEntry::onNetworkThread(Route::Stylesheet, stylesheetReply),
    RouteEntry::onNetworkThread(Route::Script, scriptReply),
    RouteEntry::onPool(Route::VideoPage, videoPageReply),
    RouteEntry::onPool(Route::Embed, embedReply),
    RouteEntry::onPool(Route::DeleteConfirm, deleteConfirmReply),
    RouteEntry::onPool(Route::DeleteDo, deleteLinkReply),
    RouteEntry::onPool(Route::DeleteApi, deleteApiReply),
    // With upload keys the question is a key and quota look-up.
    RouteEntry::onPool(Route::UploadQuestion, uploadQuestionReply),
    // Downloads wait on the store's answer when it is across the network,
    // and apart from the pool, where uploads are being stored.
    RouteEntry::onStoreReads(Route::VideoFile, videoFileReply),
    RouteEntry::onStoreReads(Route::Poster, posterReply),
    RouteEntry::streamed(Route::Upload),
    RouteEntry::onNetworkThread(Route::ResumableOffer, resumableOfferReply),
    RouteEntry::onPool(Route::ResumableCreate, resumableCreateReply),
    RouteEntry::onPool(Route::ResumableState, resumableStateReply),
    RouteEntry::streamed(Route::ResumablePatch),
};

} // namespace

const char *runsName(Runs runs)
{
    switch (runs) {
    case Runs::NetworkThread:
        return "network thread";
    case Runs::Pool:
        return "pool";
    case Runs::StoreReads:
        return "store reads";
    case Runs::Streaming:
        return "streaming";
    }
    return "?";
}

const RouteEntry &routeEntry(Route route)
{
    for (const RouteEntry &e : kRoutes) {
        if (e.route() == route)
            return e;
    }
    // Every route the resolver makes is listed (checked by the unit tests);
    // NotFound never gets this far.
    throw std::logic_error("no handler for route " + std::to_string(int(route)));
}

} // namespace server
