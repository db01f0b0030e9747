#pragma once

// The check that a text the editor shows is its own Bulgarian: what is left in Latin letters.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace velto::test {

// The words of the text made only of ASCII letters, once quoted names („…“) are taken out.
inline QStringList EnglishWords(QString text) {
    text.remove(QRegularExpression(QStringLiteral("„[^“]*“")));
    QStringList english;
    for (const QString& word :
         text.split(QRegularExpression(QStringLiteral("[^\\w]+")), Qt::SkipEmptyParts)) {
        bool letters = false;
        bool ascii = true;
        for (QChar ch : word) {
            letters = letters || ch.isLetter();
            ascii = ascii && ch.unicode() < 0x80;
        }
        if (letters && ascii) {
            english << word;
        }
    }
    return english;
}

} // namespace velto::test
