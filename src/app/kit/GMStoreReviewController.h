#pragma once

// Where a build would ask the user for a store review; this one asks nothing.
class GMStoreReviewController
{
public:
    static void eventuallyRequestReview() {}
};
