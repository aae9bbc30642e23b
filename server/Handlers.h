#pragma once

#include "RouteTable.h"

// The handlers of the route table. Each returns the reply to write; none
// touches the connection.
namespace server {

// Network thread: from the head and the settings alone.
Reply faqReply(const StaticRequest &r);
Reply healthReply(const StaticRequest &r);
Reply metricsReply(const StaticRequest &r);
Reply stylesheetReply(const StaticRequest &r);
Reply scriptReply(const StaticRequest &r);

// Blocking (database, video store): run on a pool.
Reply videoPageReply(const BlockingRequest &r);
Reply embedReply(const BlockingRequest &r);
Reply deleteConfirmReply(const BlockingRequest &r);
Reply videoFileReply(const BlockingRequest &r);
Reply posterReply(const BlockingRequest &r);
Reply deleteLinkReply(const BlockingRequest &r);
Reply deleteApiReply(const BlockingRequest &r);
Reply uploadQuestionReply(const BlockingRequest &r);

} // namespace server
