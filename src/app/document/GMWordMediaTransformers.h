#pragma once

#include "foundation/values/GMValueTransformer.h"

class GMWord;

// Media controls of the word list are enabled by the selected words: each transformer takes
// a selection and answers for its one word; a selection of none or several words answers no.
class GMWordMediaTransformer : public GMValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;

protected:
    virtual bool answerForWord(const GMWord &word) const = 0;
};

class GMWordCanPlaySourceAudio : public GMWordMediaTransformer
{
protected:
    bool answerForWord(const GMWord &word) const override;
};

class GMWordCanPlayTargetAudio : public GMWordMediaTransformer
{
protected:
    bool answerForWord(const GMWord &word) const override;
};

class GMWordCanShowImage : public GMWordMediaTransformer
{
protected:
    bool answerForWord(const GMWord &word) const override;
};

class GMWordCanNotShowImage : public GMWordMediaTransformer
{
protected:
    bool answerForWord(const GMWord &word) const override;
};

class GMWordCanPlayVideo : public GMWordMediaTransformer
{
protected:
    bool answerForWord(const GMWord &word) const override;
};

class GMWordCanNotPlayVideo : public GMWordMediaTransformer
{
protected:
    bool answerForWord(const GMWord &word) const override;
};
