<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>Groups</name>
    <message>
        <source>the name holds a NUL character</source>
        <translation>名前に NUL 文字がある</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>通常のファイルではない</translation>
    </message>
    <message>
        <source>the file ended early</source>
        <translation>ファイルが途中で終わっている</translation>
    </message>
    <message>
        <source>shorter than one header record</source>
        <translation>ヘッダーレコード 1 つ分より短い</translation>
    </message>
    <message>
        <source>a header past 500 records</source>
        <translation>ヘッダーが 500 レコードを超える</translation>
    </message>
    <message>
        <source>the stamp would fall outside the years 0000 to 9999</source>
        <translation>時刻が 0000〜9999 年の範囲外</translation>
    </message>
    <message>
        <source>already restamped, and its time has moved since</source>
        <translation>書き換え済みで、その後更新時刻が変わった</translation>
    </message>
    <message>
        <source>already restamped with the stamp of its time</source>
        <translation>更新時刻どおりに書き換え済み</translation>
    </message>
    <message>
        <source>a UT card of another program</source>
        <translation>別のプログラムの UT カードがある</translation>
    </message>
    <message>
        <source>DATE-OBS or TIME-OBS continued on a CONTINUE card</source>
        <translation>DATE-OBS か TIME-OBS が CONTINUE カードで続いている</translation>
    </message>
    <message>
        <source>the date and the time in one DATE-OBS value</source>
        <translation>DATE-OBS の 1 つの値に日付と時刻がある</translation>
    </message>
    <message>
        <source>DATE_OBS or TIME_OBS, with underscores</source>
        <translation>アンダースコアの DATE_OBS か TIME_OBS がある</translation>
    </message>
    <message>
        <source>no TIME-OBS card</source>
        <translation>TIME-OBS カードがない</translation>
    </message>
    <message>
        <source>no DATE-OBS card</source>
        <translation>DATE-OBS カードがない</translation>
    </message>
    <message>
        <source>no DATE-OBS or TIME-OBS card</source>
        <translation>DATE-OBS カードも TIME-OBS カードもない</translation>
    </message>
    <message>
        <source>a restamp cut short that its time no longer gives</source>
        <translation>中断された書き換えで、更新時刻から同じ時刻が求まらない</translation>
    </message>
    <message>
        <source>part of a stamp of this tool, not all of one</source>
        <translation>このツールが書く時刻の一部だけがある</translation>
    </message>
    <message>
        <source>passed over: not a FITS name</source>
        <translation>対象外: FITS ファイルの名前ではない</translation>
    </message>
    <message>
        <source>passed over: a blank or a tab after the FITS ending</source>
        <translation>対象外: FITS の語尾のあとに空白かタブがある</translation>
    </message>
    <message>
        <source>the same file as a name earlier in the list</source>
        <translation>一覧で前にある名前と同じファイル</translation>
    </message>
    <message>
        <source>a line that no file name can hold</source>
        <translation>ファイル名にならない行</translation>
    </message>
    <message>
        <source>the cards to write were not those read</source>
        <translation>書き込むカードが読み込んだものと違う</translation>
    </message>
    <message>
        <source>its modification time could not be set</source>
        <translation>更新時刻を設定できない</translation>
    </message>
    <message>
        <source>another program changed its header since it was read</source>
        <translation>読み込み後に別のプログラムがヘッダーを変更した</translation>
    </message>
    <message>
        <source>the file shrank after its header was read</source>
        <translation>ヘッダーの読み込み後にファイルが短くなった</translation>
    </message>
    <message>
        <source>its modification time could not be kept during the write</source>
        <translation>書き込み中に更新時刻を保てなかった</translation>
    </message>
    <message>
        <source>it could not be flushed to its storage</source>
        <translation>保存先に書き出せなかった</translation>
    </message>
    <message>
        <source>its new header could not be checked</source>
        <translation>新しいヘッダーを確認できなかった</translation>
    </message>
    <message>
        <source>another file was put at its name during the run</source>
        <translation>実行中に別のファイルに置き換えられた</translation>
    </message>
    <message>
        <source>removed or renamed during the run</source>
        <translation>実行中に削除されたか名前が変わった</translation>
    </message>
    <message>
        <source>another program rewrote its header during the run</source>
        <translation>実行中に別のプログラムがヘッダーを書き直した</translation>
    </message>
    <message>
        <source>another program wrote to it during the run</source>
        <translation>実行中に別のプログラムが書き込んだ</translation>
    </message>
    <message>
        <source>restamped, but its time could not be moved to now</source>
        <translation>書き換えたが、更新時刻を現在に進められなかった</translation>
    </message>
    <message>
        <source>restamped, but its new time could not be flushed</source>
        <translation>書き換えたが、新しい更新時刻を書き出せなかった</translation>
    </message>
    <message>
        <source>restamped, but its volume could not be flushed</source>
        <translation>書き換えたが、ボリュームを書き出せなかった</translation>
    </message>
    <message>
        <source>locked by another program</source>
        <translation>別のプログラムがロックしている</translation>
    </message>
    <message>
        <source>restamped by another run of Quorbel</source>
        <translation>Quorbel の別の実行が書き換え中</translation>
    </message>
    <message>
        <source>its modification time changed during the run</source>
        <translation>実行中に更新時刻が変わった</translation>
    </message>
    <message>
        <source>on a share opened through the desktop (gvfs)</source>
        <translation>デスクトップで開いた共有 (gvfs) 上にある</translation>
    </message>
    <message>
        <source>its volume does not answer</source>
        <translation>ボリュームが応答しない</translation>
    </message>
    <message>
        <source>not a FITS file (no SIMPLE card)</source>
        <translation>FITS ファイルではない（SIMPLE カードがない）</translation>
    </message>
    <message>
        <source>you may not write it</source>
        <translation>書き込む権限がない</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Drive</source>
        <translation>ドライブ</translation>
    </message>
    <message>
        <source>List of drives</source>
        <translation>ドライブの一覧</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>フォルダー</translation>
    </message>
    <message>
        <source>FITS files to restamp (one a line)</source>
        <translation>書き換えるFITSファイル（1行に1つ）</translation>
    </message>
    <message>
        <source>Writes the date and the time into the headers of the listed FITS files</source>
        <translation>一覧のFITSファイルのヘッダーに日付と時刻を書き込みます</translation>
    </message>
    <message>
        <source>Shows how the time written is found</source>
        <translation>書き込む時刻の決め方を表示します</translation>
    </message>
    <message>
        <source>%1 (no answer)</source>
        <translation>%1 (応答なし)</translation>
    </message>
    <message>
        <source>removable</source>
        <translation>リムーバブル</translation>
    </message>
    <message>
        <source>local disk</source>
        <translation>ローカル ディスク</translation>
    </message>
    <message>
        <source>network</source>
        <translation>ネットワーク</translation>
    </message>
    <message>
        <source>CD or DVD</source>
        <translation>CD/DVD ドライブ</translation>
    </message>
</context>
<context>
    <name>Reasons</name>
    <message>
        <source>the file ended early</source>
        <translation>ファイルが途中で終わっています</translation>
    </message>
    <message>
        <source>Operation not permitted: only the file&apos;s owner may set its time</source>
        <translation>操作は許可されていません: ファイルの時刻を設定できるのはその所有者だけです</translation>
    </message>
    <message>
        <source>in its %1 header records, which hold no end card</source>
        <translation>終了カードのない %1 個のヘッダーレコードの中に</translation>
    </message>
    <message>
        <source>before the end card at record %1</source>
        <translation>レコード %1 の終了カードまでに</translation>
    </message>
    <message>
        <source>before the end card at record %1 (%2)</source>
        <translation>レコード %1 の終了カード（%2）までに</translation>
    </message>
    <message>
        <source> (its header is all zero bytes: the file may not be written yet)</source>
        <translation>（ヘッダーがすべてゼロのバイトです。ファイルがまだ書き込まれていない可能性があります）</translation>
    </message>
    <message>
        <source> (it is compressed with gzip, not a plain FITS file)</source>
        <translation>（gzip で圧縮されていて、そのままの FITS ファイルではありません）</translation>
    </message>
    <message>
        <source> (keywords are read in capitals only, and this header holds %1)</source>
        <translation>（キーワードは大文字のものだけを読みますが、このヘッダーにあるのは %1 です）</translation>
    </message>
    <message>
        <source> (it holds %1 and %2, with underscores, where this tool reads DATE-OBS and TIME-OBS, with hyphens)</source>
        <translation>（このツールが読むのはハイフンの DATE-OBS と TIME-OBS ですが、このヘッダーにあるのはアンダースコアの %1 と %2 です）</translation>
    </message>
    <message>
        <source> (it holds %1, with an underscore, where this tool reads %2, with a hyphen)</source>
        <translation>（このツールが読むのはハイフンの %2 ですが、このヘッダーにあるのはアンダースコアの %1 です）</translation>
    </message>
    <message>
        <source>not a regular file (a folder)</source>
        <translation>通常のファイルではありません（フォルダーです）</translation>
    </message>
    <message>
        <source>not a regular file (a FIFO)</source>
        <translation>通常のファイルではありません（FIFO です）</translation>
    </message>
    <message>
        <source>not a regular file (a device)</source>
        <translation>通常のファイルではありません（デバイスです）</translation>
    </message>
    <message>
        <source>not a regular file (a socket)</source>
        <translation>通常のファイルではありません（ソケットです）</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>通常のファイルではありません</translation>
    </message>
    <message>
        <source>shorter than one 80-byte header record, so it holds no header; nothing was changed</source>
        <translation>80 バイトのヘッダーレコード 1 つ分より短く、ヘッダーがありません。何も変更していません</translation>
    </message>
    <message>
        <source>its header runs past the 500 records this tool reads, with no END card among them; nothing was changed</source>
        <translation>ヘッダーが、このツールが読む 500 レコードを超えて続いており、その中に END カードがありません。何も変更していません</translation>
    </message>
    <message>
        <source>the stamp would fall outside the years 0000 to 9999; nothing was written</source>
        <translation>書き込む時刻が 0000 年から 9999 年の範囲外になります。何も書き込んでいません</translation>
    </message>
    <message>
        <source>already restamped: its modification time has moved since, so a new stamp would be wrong</source>
        <translation>書き換え済みです。その後ファイルの更新時刻が変わっているため、新しい時刻は誤りになります</translation>
    </message>
    <message>
        <source>already restamped, with the stamp of its modification time; nothing was changed</source>
        <translation>更新時刻から求まる時刻で書き換え済みです。何も変更していません</translation>
    </message>
    <message>
        <source>it already holds a UT card of another program (record %1), which would stand beside the new one; nothing was changed</source>
        <translation>別のプログラムの UT カード（レコード %1）がすでにあり、新しいカードと並んでしまいます。何も変更していません</translation>
    </message>
    <message>
        <source>its %1 card (record %2) is continued on a CONTINUE card, which would stay joined to the new value; nothing was changed</source>
        <translation>%1 カード（レコード %2）が CONTINUE カードに続いており、その続きが新しい値に付いたまま残ります。何も変更していません</translation>
    </message>
    <message>
        <source>its DATE-OBS card (record %1) holds the date and the time together (&apos;%2&apos;), and there is no TIME-OBS card %3: this tool writes the date and the time as two cards (DATE-OBS, and UT where TIME-OBS stood), so it leaves such a header alone; nothing was changed</source>
        <translation>DATE-OBS カード（レコード %1）に日付と時刻が一緒に書かれていて（&apos;%2&apos;）、%3 TIME-OBS カードがありません。このツールは日付と時刻を 2 枚のカード（DATE-OBS と、TIME-OBS の位置の UT）として書くため、このようなヘッダーは書き換えません。何も変更していません</translation>
    </message>
    <message>
        <source>no TIME-OBS card %1, so the stamp&apos;s time of day would be lost%2; nothing was changed</source>
        <translation>%1 TIME-OBS カードがないため、時刻が失われます%2。何も変更していません</translation>
    </message>
    <message>
        <source>no DATE-OBS card %1, so the stamp&apos;s date would be lost%2; nothing was changed</source>
        <translation>%1 DATE-OBS カードがないため、日付が失われます%2。何も変更していません</translation>
    </message>
    <message>
        <source>no DATE-OBS or TIME-OBS card %1%2; nothing was changed</source>
        <translation>%1 DATE-OBS カードも TIME-OBS カードもありません%2。何も変更していません</translation>
    </message>
    <message>
        <source>a restamp of it was cut short, and its modification time (or the subtraction) no longer gives the stamp its header already holds (%1), so it cannot be finished; nothing was changed</source>
        <translation>書き換えが途中で中断されていますが、ファイルの更新時刻（または減算時間）から、ヘッダーにすでにある時刻（%1）が求まらないため、完了できません。何も変更していません</translation>
    </message>
    <message>
        <source>it holds part of a stamp of this tool but not all of one; nothing was changed</source>
        <translation>このツールが書く時刻の一部だけがあり、すべてはありません。何も変更していません</translation>
    </message>
    <message>
        <source>the cards to write are not those read from the file; nothing was written</source>
        <translation>書き込むカードがファイルから読み込んだものと一致しません。何も書き込んでいません</translation>
    </message>
    <message>
        <source>its modification time could not be set (%1), so it could not be put back should the write fail; nothing was changed</source>
        <translation>更新時刻を設定できないため（%1）、書き込みに失敗したときに元に戻せません。何も変更していません</translation>
    </message>
    <message>
        <source>another program changed its header since it was read</source>
        <translation>読み込んだあとに、別のプログラムがヘッダーを変更しました</translation>
    </message>
    <message>
        <source>the file shrank after its header was read</source>
        <translation>ヘッダーを読み込んだあとに、ファイルが短くなりました</translation>
    </message>
    <message>
        <source>its modification time could not be kept while the header was written (%1)</source>
        <translation>ヘッダーの書き込み中に更新時刻を保てませんでした（%1）</translation>
    </message>
    <message>
        <source>it could not be flushed to its storage (%1)</source>
        <translation>保存先に書き出せませんでした（%1）</translation>
    </message>
    <message>
        <source>its volume could not be flushed to disk (%1)</source>
        <translation>ボリュームをディスクに書き出せませんでした（%1）</translation>
    </message>
    <message>
        <source>its new header could not be checked (%1), so its modification time was not moved: it may hold the new stamp under its old time</source>
        <translation>新しいヘッダーを確認できなかったため（%1）、更新時刻は進めていません。元の更新時刻のまま新しい時刻が書かれている可能性があります</translation>
    </message>
    <message>
        <source>its new header was written with a new modification time but could not be checked (%1): restamp it again to check it</source>
        <translation>新しいヘッダーは新しい更新時刻とともに書き込みましたが、確認できませんでした（%1）。もう一度書き換えて確認してください</translation>
    </message>
    <message>
        <source>the file at this name was replaced during the run and was not restamped</source>
        <translation>実行中にこの名前のファイルが置き換えられたため、書き換えていません</translation>
    </message>
    <message>
        <source>the file was removed or renamed during the run and was not restamped</source>
        <translation>実行中にファイルが削除されたか名前が変えられたため、書き換えていません</translation>
    </message>
    <message>
        <source>another program rewrote its header during the run; the file was left as that program left it</source>
        <translation>実行中に別のプログラムがヘッダーを書き直しました。ファイルはそのプログラムが残したままにしています</translation>
    </message>
    <message>
        <source>another program wrote to the file during the run (its size changed from %1 to %2 bytes); its header holds the new stamp, but its modification time is that program&apos;s</source>
        <translation>実行中に別のプログラムがファイルに書き込みました（サイズが %1 バイトから %2 バイトに変わりました）。ヘッダーには新しい時刻がありますが、更新時刻はそのプログラムのものです</translation>
    </message>
    <message>
        <source>another program wrote to the file during the run; its header holds the new stamp, but its modification time is that program&apos;s</source>
        <translation>実行中に別のプログラムがファイルに書き込みました。ヘッダーには新しい時刻がありますが、更新時刻はそのプログラムのものです</translation>
    </message>
    <message>
        <source>restamped and on disk, but its modification time could not be moved to now (%1)</source>
        <translation>書き換えてディスクに書き出しましたが、更新時刻を現在に進められませんでした（%1）</translation>
    </message>
    <message>
        <source>restamped and on its storage, but its new modification time could not be flushed there (%1)</source>
        <translation>書き換えて保存先に書き出しましたが、新しい更新時刻をそこに書き出せませんでした（%1）</translation>
    </message>
    <message>
        <source>its volume could not be flushed to disk (%1): its new header is on disk, but its new modification time may not be</source>
        <translation>ボリュームをディスクに書き出せませんでした（%1）。新しいヘッダーはディスクにありますが、新しい更新時刻はないかもしれません</translation>
    </message>
    <message>
        <source>passed over: a name must end in .fit, .Fit, .FIT, .fts, .Fts, .FTS, fits, Fits or FITS after at least one other character; nothing was changed</source>
        <translation>対象外です。名前は、1 文字以上のあとに .fit、.Fit、.FIT、.fts、.Fts、.FTS、fits、Fits、FITS のいずれかで終わる必要があります。何も変更していません</translation>
    </message>
    <message>
        <source>the name ends in a blank or a tab after its FITS ending, so it was passed over; nothing was changed</source>
        <translation>名前の FITS の語尾のあとに空白かタブがあるため、対象外にしました。何も変更していません</translation>
    </message>
    <message>
        <source>the same file as %1, earlier in the list; a file is restamped once per run</source>
        <translation>一覧で前にある %1 と同じファイルです。1 回の実行で書き換えるのは 1 度だけです</translation>
    </message>
    <message>
        <source>the same file as %1, earlier in the list, which is not restamped either (its reason is given there); a file is tried once per run</source>
        <translation>一覧で前にある %1 と同じファイルです。%1 も書き換えていません（理由はそちらにあります）。1 回の実行で扱うのは 1 度だけです</translation>
    </message>
    <message>
        <source>line %1 holds a character that no file name can hold (U+%2). Correct that line and press OK again; no file was changed.</source>
        <translation>%1 行目に、ファイル名に使えない文字（U+%2）があります。その行を直してから、もう一度 OK を押してください。どのファイルも変更していません。</translation>
    </message>
    <message>
        <source>nothing was written</source>
        <translation>何も書き込んでいません</translation>
    </message>
    <message>
        <source>nothing was changed</source>
        <translation>何も変更していません</translation>
    </message>
    <message>
        <source>the header was written back as it was</source>
        <translation>ヘッダーを元どおりに書き戻しました</translation>
    </message>
    <message>
        <source>the header was written back as it was, but that could not be flushed to disk (%1)</source>
        <translation>ヘッダーを元どおりに書き戻しましたが、それをディスクに書き出せませんでした（%1）</translation>
    </message>
    <message>
        <source>the header could not be written back and may be partly rewritten (%1)</source>
        <translation>ヘッダーを書き戻せず、一部が書き換わっている可能性があります（%1）</translation>
    </message>
    <message>
        <source>it reads back changed</source>
        <translation>読み直すと変わっています</translation>
    </message>
    <message>
        <source>whether the header is as it was is unknown: it could not be read again (%1)</source>
        <translation>ヘッダーが元どおりかどうかはわかりません。読み直せませんでした（%1）</translation>
    </message>
    <message>
        <source>the name holds a NUL character</source>
        <translation>名前に NUL 文字が含まれています</translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation>%1。%2</translation>
    </message>
    <message>
        <source>%1; its modification time could not be put back (%2)</source>
        <translation>%1。更新時刻を元に戻せませんでした（%2）</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>another program holds a lock on it; nothing was changed: restamp it once that program is done with it</source>
        <translation>別のプログラムがロックしています。何も変更していません。そのプログラムが使い終えてから書き換えてください</translation>
    </message>
    <message>
        <source>another run of Quorbel is restamping it; nothing was changed</source>
        <translation>Quorbel の別の実行が書き換えています。何も変更していません</translation>
    </message>
    <message>
        <source>its modification time changed during the run, after the stamp was made from it; nothing was changed</source>
        <translation>書き込む時刻を求めたあと、実行中に更新時刻が変わりました。何も変更していません</translation>
    </message>
    <message>
        <source>another program has the file open (%1)</source>
        <translation>別のプログラムがこのファイルを開いています (%1)</translation>
    </message>
    <message>
        <source>the share stopped answering (%1)</source>
        <translation>共有が応答しなくなりました (%1)</translation>
    </message>
    <message>
        <source>the share stopped answering or failed (%1)</source>
        <translation>共有が応答しなくなったか、失敗しました (%1)</translation>
    </message>
    <message>
        <source>it is on a share opened through the desktop (the file manager&apos;s gvfs), where no file can be changed in place; nothing was changed: mount the share by the system (cifs or NFS, as mount or /etc/fstab does) and restamp it there</source>
        <translation>デスクトップ (ファイルマネージャーの gvfs) で開いた共有上にあり、そこではファイルをその場で書き換えられません。何も変更していません: 共有をシステムでマウントし (mount や /etc/fstab による cifs または NFS)、そこで書き換えてください</translation>
    </message>
    <message>
        <source>its volume does not answer (a share that has stopped answering, or a card or disk that hangs); the window stays on the folder shown</source>
        <translation>ボリュームが応答しません (応答しなくなった共有か、止まったカードやディスク)。表示中のフォルダーのままにします</translation>
    </message>
    <message>
        <source>it does not begin as a FITS file does (no SIMPLE card), and holds no DATE-OBS or TIME-OBS card %1; nothing was changed</source>
        <translation>FITS ファイルの始まり方をしていません（SIMPLE カードがありません）。%1 DATE-OBS カードも TIME-OBS カードもありません。何も変更していません</translation>
    </message>
    <message>
        <source>it is yours, but its mode (%1) does not let you write it; nothing was changed: give yourself the right to write it (chmod u+w) and restamp it</source>
        <translation>あなたのファイルですが、モード (%1) では書き込めません。何も変更していません: 書き込む権限を自分に与えて (chmod u+w) から、もう一度書き換えてください</translation>
    </message>
    <message>
        <source>it belongs to %1, and its mode (%2) does not let you write it; nothing was changed: restamp it as %1, or have %1 let you write it</source>
        <translation>%1 のファイルで、モード (%2) ではあなたは書き込めません。何も変更していません: %1 として書き換えるか、%1 に書き込む権限をもらってください</translation>
    </message>
    <message>
        <source>it is marked read-only; nothing was changed: clear its Read-only attribute (in its Properties) and restamp it</source>
        <translation>読み取り専用になっています。何も変更していません: プロパティで「読み取り専用」を外してから、もう一度書き換えてください</translation>
    </message>
</context>
<context>
    <name>Restamp</name>
    <message>
        <source>%1: %2
Try &apos;%1 --help&apos; for more information.
</source>
        <translation>%1: %2
詳しくは &apos;%1 --help&apos; を実行してください。
</translation>
    </message>
    <message>
        <source>-s needs the seconds to subtract</source>
        <translation>-s には減算する秒数が必要です</translation>
    </message>
    <message>
        <source>--list needs a file of names</source>
        <translation>--list には名前の一覧のファイルが必要です</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>%1 というオプションはありません</translation>
    </message>
    <message>
        <source>no file or folder to restamp given</source>
        <translation>書き換えるファイルかフォルダーが指定されていません</translation>
    </message>
    <message>
        <source>%1: would restamp %2, would not restamp %3
</source>
        <translation>%1: 書き換える予定 %2 件、書き換えない予定 %3 件
</translation>
    </message>
    <message>
        <source>%1: restamped %2, not restamped %3
</source>
        <translation>%1: 書き換え %2 件、書き換えなし %3 件
</translation>
    </message>
    <message>
        <source>Usage: quorbel-restamp [OPTION]... [FILE|FOLDER]...
Writes into the header of each FITS file its modification time less the
subtraction, as a DATE-OBS card and a UT card in place of its DATE-OBS and
TIME-OBS cards, as the window of Quorbel does on OK. A folder stands for the
FITS files the window lists in it.

  -s, --subtract SECONDS  the seconds to subtract (16 unless given), read as
                          the window&apos;s box reads them
  -n, --dry-run           show what would be written, and write nothing
      --card-times=writer|utc
                          read the times of a FAT or exFAT card as the clock
                          of the PC or camera that wrote them (FAT&apos;s default),
                          or as UTC (exFAT&apos;s default; a FAT card that Linux
                          wrote)
      --list FILE         the names to restamp, one a line (- for the
                          standard input)
  -h, --help              show this help and exit
  -V, --version           show the version and exit

Each listed file gets one line on the standard output, in list order, its
fields parted by tabs:
  restamped      NAME  STAMP
  finished       NAME  STAMP        (a restamp cut short, finished)
  not-restamped  NAME  CODE  REASON
With --dry-run:
  would-restamp      NAME  DATE AND TIME NOW  STAMP
  would-not-restamp  NAME  CODE  REASON
The counts go to the standard error.

Exit status: 0 when every listed file was restamped, 1 when some were not,
2 when the command line could not be taken (no file was touched).
</source>
        <translation>使い方: quorbel-restamp [オプション]... [ファイル|フォルダー]...
各 FITS ファイルのヘッダーに、ファイルの更新時刻から減算時間を引いた時刻を、
DATE-OBS と TIME-OBS のカードに代えて DATE-OBS カードと UT カードとして
書き込みます。Quorbel のウィンドウで OK を押したときと同じです。フォルダーは、
ウィンドウがそこに一覧する FITS ファイルを表します。

  -s, --subtract 秒数     減算する秒数（指定がなければ 16）。ウィンドウの欄と
                          同じように読みます
  -n, --dry-run           書き込む内容を示すだけで、何も書き込みません
      --card-times=writer|utc
                          FAT や exFAT のカードの時刻を、書き込んだ PC や
                          カメラの時計の時刻として読むか（FAT の既定）、
                          UTC として読みます（exFAT の既定。Linux が書き込んだ
                          FAT のカード）
      --list ファイル     書き換える名前の一覧（1 行に 1 つ。- は標準入力）
  -h, --help              このヘルプを表示して終了します
  -V, --version           バージョンを表示して終了します

一覧の各ファイルについて、一覧の順に 1 行ずつ標準出力に書きます（欄はタブで
区切ります）:
  restamped      名前  時刻
  finished       名前  時刻        （中断された書き換えを完了）
  not-restamped  名前  コード  理由
--dry-run のときは:
  would-restamp      名前  今の日付と時刻  時刻
  would-not-restamp  名前  コード  理由
件数は標準エラー出力に書きます。

終了ステータス: 一覧のすべてのファイルを書き換えたときは 0、書き換えなかった
ファイルがあるときは 1、コマンドラインを受け付けられなかったときは 2
（どのファイルにも触れていません）。
</translation>
    </message>
    <message>
        <source>--card-times needs writer or utc</source>
        <translation>--card-times には writer か utc が必要です</translation>
    </message>
    <message>
        <source>the list %1 cannot be read: %2</source>
        <translation>一覧 %1 を読めません: %2</translation>
    </message>
    <message>
        <source> (tried %1)</source>
        <translation>（%1 を開こうとしました）</translation>
    </message>
</context>
<context>
    <name>RunTexts</name>
    <message>
        <source>  %1 × %2</source>
        <translation>  %2: %1 件</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>（なし）</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>To restamp: %1</source>
        <translation>書き換えるファイル: %1</translation>
    </message>
    <message>
        <source>Not to restamp: %1</source>
        <translation>書き換えないファイル: %1</translation>
    </message>
    <message>
        <source>Folder: %1</source>
        <translation>フォルダー: %1</translation>
    </message>
    <message>
        <source>Subtraction: %1 seconds</source>
        <translation>減算時間: %1 秒</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a number, so nothing is subtracted.</source>
        <translation>「%1」は数値ではないため、何も減算しません。</translation>
    </message>
    <message>
        <source>Time zone: %1 (%2); the stamps are its local time.</source>
        <translation>タイムゾーン: %1（%2）。書き込む時刻はこのタイムゾーンの時刻です。</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>The details show each file&apos;s date and time now and the stamp it will get.</source>
        <translation>詳細に、各ファイルの今の日付と時刻と、書き込む時刻を示します。</translation>
    </message>
    <message>
        <source>To restamp (DATE-OBS and TIME-OBS now → the new stamp):</source>
        <translation>書き換えるファイル（今の DATE-OBS と TIME-OBS → 新しい時刻）:</translation>
    </message>
    <message>
        <source>%1: %2 → %3</source>
        <translation>%1: %2 → %3</translation>
    </message>
    <message>
        <source> (finishing a restamp cut short)</source>
        <translation>（中断された書き換えを完了します）</translation>
    </message>
    <message>
        <source>Not to restamp:</source>
        <translation>書き換えないファイル:</translation>
    </message>
    <message>
        <source>Restamped: %1</source>
        <translation>書き換えたファイル: %1</translation>
    </message>
    <message>
        <source> (%1 of them by finishing a restamp cut short)</source>
        <translation>（うち %1 件は中断されていた書き換えの完了）</translation>
    </message>
    <message>
        <source>Not restamped: %1</source>
        <translation>書き換えなかったファイル: %1</translation>
    </message>
    <message>
        <source>The details name each file not restamped, with its reason.</source>
        <translation>詳細に、書き換えなかった各ファイルとその理由を示します。</translation>
    </message>
    <message>
        <source>%1: a restamp of it that was cut short is finished, with the stamp it had begun</source>
        <translation>%1: 中断されていた書き換えを、始めたときの時刻で完了しました</translation>
    </message>
    <message>
        <source>Waiting %1 s for %2 on %3, which does not answer</source>
        <translation>%3 が応答しないため、%2 を %1 秒待っています</translation>
    </message>
    <message>
        <source>Waiting %1 s for %2, whose volume does not answer</source>
        <translation>%2 のボリュームが応答しないため、%1 秒待っています</translation>
    </message>
    <message>
        <source>%1 (%2) keeps no time zone: its times are read as the clock of the PC or camera that wrote them (%3: %4)</source>
        <translation>%1（%2）はタイムゾーンを持ちません。時刻は、書き込んだ PC やカメラの時計の時刻として読みます（%3: %4）</translation>
    </message>
    <message>
        <source>%1 (%2) keeps no time zone: its times are read as UTC, as Linux writes them (%3: %4)</source>
        <translation>%1（%2）はタイムゾーンを持ちません。時刻は、Linux が書き込むとおり UTC として読みます（%3: %4）</translation>
    </message>
    <message>
        <source>%1 (%2): its times are read as the clock of the camera that wrote them, with no offset from UTC (%3: %4)</source>
        <translation>%1（%2）: 時刻は、UTC との時差なしに、書き込んだカメラの時計の時刻として読みます（%3: %4）</translation>
    </message>
    <message>
        <source>%1 (%2): its times are read as UTC, by the offset from UTC that Windows and Linux store with them (%3: %4)</source>
        <translation>%1（%2）: 時刻は、Windows や Linux が記録する UTC との時差により UTC として読みます（%3: %4）</translation>
    </message>
    <message>
        <source>Written by Linux: read its times as &amp;UTC</source>
        <translation>Linux で書き込んだ: 時刻を UTC として読む(&amp;U)</translation>
    </message>
    <message>
        <source>Written by a camera: read its times as its &amp;clock</source>
        <translation>カメラで書き込んだ: 時刻をその時計の時刻として読む(&amp;C)</translation>
    </message>
    <message>
        <source>Reading headers: %1 of %2 files</source>
        <translation>ヘッダーを読み込んでいます: %2 ファイル中 %1</translation>
    </message>
    <message>
        <source>Restamping: %1 of %2 files</source>
        <translation>書き換えています: %2 ファイル中 %1</translation>
    </message>
    <message>
        <source>The list names no file.</source>
        <translation>一覧にファイル名がありません。</translation>
    </message>
    <message>
        <source>Left out of the list: %1 files named as FITS files but not ending in fit, FIT, fts or FTS, as the list takes them (%2); named one by one, they are restamped.</source>
        <translation>一覧から外れたファイル: %1 個（FITS ファイルの名前ですが、一覧に入る fit、FIT、fts、FTS で終わる名前ではありません: %2）。一つずつ名前を挙げれば書き換えます。</translation>
    </message>
    <message>
        <source>%1 lists no FITS file.</source>
        <translation>%1 には一覧に入る FITS ファイルがありません。</translation>
    </message>
</context>
<context>
    <name>Start</name>
    <message>
        <source>unknown option %1</source>
        <translation>%1 というオプションはありません</translation>
    </message>
    <message>
        <source>one folder at most</source>
        <translation>指定できるフォルダーは 1 つだけです</translation>
    </message>
    <message>
        <source>quorbel: %1
Try &apos;quorbel --help&apos; for more information.
</source>
        <translation>quorbel: %1
詳しくは &apos;quorbel --help&apos; を実行してください。
</translation>
    </message>
    <message>
        <source>Usage: quorbel [FOLDER]
Opens the window of Quorbel over FOLDER (the working folder unless given):
its FITS files listed, to be restamped on OK with their modification time
less the subtraction, as a DATE-OBS card and a UT card.
quorbel-restamp does the same from a shell.

  -h, --help     show this help and exit
  -V, --version  show the version and exit
</source>
        <translation>使い方: quorbel [フォルダー]
フォルダー（指定がなければ作業フォルダー）を開いて Quorbel のウィンドウを表示します。
その FITS ファイルを一覧に示し、OK で、更新時刻から減算時間を引いた時刻を
DATE-OBS カードと UT カードとして書き込みます。
シェルからは quorbel-restamp で同じことができます。

  -h, --help     このヘルプを表示して終了します
  -V, --version  バージョンを表示して終了します
</translation>
    </message>
    <message>
        <source>quorbel: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); quorbel-restamp restamps from a shell
</source>
        <translation>quorbel: ウィンドウを開くディスプレイがありません（DISPLAY も WAYLAND_DISPLAY も設定されていません）。シェルからは quorbel-restamp で書き換えられます
</translation>
    </message>
</context>
<context>
    <name>SystemError</name>
    <message>
        <source>Operation not permitted</source>
        <translation>操作は許可されていません</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>そのようなファイルやディレクトリはありません</translation>
    </message>
    <message>
        <source>Interrupted system call</source>
        <translation>システムコールが中断されました</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>入出力エラーです</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>そのようなデバイスやアドレスはありません</translation>
    </message>
    <message>
        <source>Bad file descriptor</source>
        <translation>ファイル記述子が不正です</translation>
    </message>
    <message>
        <source>Resource temporarily unavailable</source>
        <translation>リソースが一時的に利用できません</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>メモリを確保できません</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>許可がありません</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>デバイスまたはリソースが使用中です</translation>
    </message>
    <message>
        <source>No such device</source>
        <translation>そのようなデバイスはありません</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>ディレクトリではありません</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>ディレクトリです</translation>
    </message>
    <message>
        <source>Invalid argument</source>
        <translation>引数が無効です</translation>
    </message>
    <message>
        <source>Too many open files in system</source>
        <translation>システム全体で開いているファイルが多すぎます</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>開いているファイルが多すぎます</translation>
    </message>
    <message>
        <source>Text file busy</source>
        <translation>テキストファイルが使用中です</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>ファイルが大きすぎます</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>デバイスに空き領域がありません</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>読み込み専用のファイルシステムです</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>ファイル名が長すぎます</translation>
    </message>
    <message>
        <source>No locks available</source>
        <translation>利用できるロックがありません</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>機能が実装されていません</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>シンボリックリンクの階層が多すぎます</translation>
    </message>
    <message>
        <source>No data available</source>
        <translation>利用できるデータがありません</translation>
    </message>
    <message>
        <source>Bad message</source>
        <translation>不正なメッセージです</translation>
    </message>
    <message>
        <source>Value too large for defined data type</source>
        <translation>値がデータ型に対して大きすぎます</translation>
    </message>
    <message>
        <source>Operation not supported</source>
        <translation>この操作はサポートされていません</translation>
    </message>
    <message>
        <source>Network is unreachable</source>
        <translation>ネットワークに到達できません</translation>
    </message>
    <message>
        <source>Transport endpoint is not connected</source>
        <translation>接続の相手先に接続されていません</translation>
    </message>
    <message>
        <source>Connection timed out</source>
        <translation>接続がタイムアウトしました</translation>
    </message>
    <message>
        <source>Connection refused</source>
        <translation>接続が拒否されました</translation>
    </message>
    <message>
        <source>Host is down</source>
        <translation>ホストが停止しています</translation>
    </message>
    <message>
        <source>Stale file handle</source>
        <translation>古いファイルハンドルです</translation>
    </message>
    <message>
        <source>Structure needs cleaning</source>
        <translation>ファイルシステムの修復が必要です</translation>
    </message>
    <message>
        <source>Remote I/O error</source>
        <translation>リモートの入出力エラーです</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>ディスク使用量の制限を超えました</translation>
    </message>
    <message>
        <source>No medium found</source>
        <translation>媒体が見つかりません</translation>
    </message>
    <message>
        <source>No route to host</source>
        <translation>ホストへの経路がありません</translation>
    </message>
    <message>
        <source>Network is down</source>
        <translation>ネットワークが停止しています</translation>
    </message>
    <message>
        <source>Connection reset by peer</source>
        <translation>接続が相手からリセットされました</translation>
    </message>
    <message>
        <source>Software caused connection abort</source>
        <translation>ソフトウェアにより接続が中断されました</translation>
    </message>
    <message>
        <source>Cannot send after transport endpoint shutdown</source>
        <translation>接続の相手先が閉じたため送信できません</translation>
    </message>
</context>
</TS>
