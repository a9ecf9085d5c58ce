#pragma once

#include "CEventsSpace.h"

// An error state of the space is raised or cleared.
class CEventSpaceErrorSpace : public CEventsSpace
{
    Q_OBJECT

public:
    explicit CEventSpaceErrorSpace(QObject *parent = nullptr);
    CEventSpaceErrorSpace(const CEventSpaceErrorSpace &other);
    ~CEventSpaceErrorSpace() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventSpaceErrorSpace *copyEvent() override;

    QString getErrorMessage() const { return m_ErrorMessage; }
    void setErrorMessage(const QString &value) { m_ErrorMessage = value; }
    QString getType() const { return m_Type; }
    void setType(const QString &value) { m_Type = value; }
    QString getName() const { return m_Name; }
    void setName(const QString &value) { m_Name = value; }
    QString getValue() const { return m_Value; }
    void setValue(const QString &value) { m_Value = value; }
    bool getResolved() const { return m_Resolved; }
    void setResolved(bool value) { m_Resolved = value; }
    // Texts for the conditions a hosting server reports for a space: _TEXT_0 when
    // raised, _TEXT_1 when cleared. Their source texts: the history stores them so and shows
    // them through the catalogue (dbapi/CHistoryText).
    static const QString HOST_ERROR_1_TEXT_0;
    static const QString HOST_ERROR_1_TEXT_1;
    static const QString HOST_ERROR_2_TEXT_0;
    static const QString HOST_ERROR_2_TEXT_1;
    static const QString HOST_ERROR_4_TEXT_0;
    static const QString HOST_ERROR_4_TEXT_1;
    static const QString HOST_ERROR_8_TEXT_0;
    static const QString HOST_ERROR_8_TEXT_1;
    static const QString HOST_ERROR_16_TEXT_0;
    static const QString HOST_ERROR_16_TEXT_1;
    static const QString HOST_ERROR_32_TEXT_0;
    static const QString HOST_ERROR_32_TEXT_1;
    static const QString HOST_ERROR_64_TEXT_0;
    static const QString HOST_ERROR_64_TEXT_1;
    static const QString HOST_ERROR_128_TEXT_0;
    static const QString HOST_ERROR_128_TEXT_1;
    static const QString HOST_ERROR_256_TEXT_0;
    static const QString HOST_ERROR_256_TEXT_1;
    static const QString HOST_ERROR_512_TEXT_0;
    static const QString HOST_ERROR_512_TEXT_1;
    static const QString HOST_ERROR_1024_TEXT_0;
    static const QString HOST_ERROR_1024_TEXT_1;
    static const QString HOST_ERROR_LOGIN_TEXT_0;
    static const QString HOST_ERROR_LOGIN_TEXT_1;

protected:
    QString m_ErrorMessage;
    QString m_Type;
    QString m_Name;
    QString m_Value;
    bool m_Resolved;
};
