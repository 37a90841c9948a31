<?php
// Tarvo's backup: saves the database and the product's files into
// backup/<yyyymm>/ of the product folder, and reports each part in a line
// that the control panel looks for: "Backuping database, successfully saved"
// and "Backuping files, successfully saved". A part that fails says so, with
// its reason on the next line.
$product = dirname(__DIR__);
$bundle = dirname($product);
require $product . '/config/my.php';

// The month of this machine's local time, as the control panel reports it.
$month = trim((string)@shell_exec('date +%Y%m'));
if (!preg_match('/^\d{6}$/', $month)) {
    $month = date('Ym');
}
$stamp = date('Ymd_His');
$target = $product . '/backup/' . $month;
if (!is_dir($target) && !mkdir($target, 0750, true)) {
    fwrite(STDERR, "Backup failed: cannot create $target\n");
    exit(1);
}

function backup_database($config, $bundle, $file) {
    // The password goes to the dump tool in a private options file, not on
    // its command line.
    $options = tempnam(sys_get_temp_dir(), 'tvdump');
    chmod($options, 0600);
    $quote = function ($text) { return '"' . addcslashes((string)$text, "\\\"") . '"'; };
    file_put_contents($options, "[client]\nuser=" . $quote($config->db->user) . "\npassword="
                      . $quote($config->db->password) . "\n");
    $command = [$bundle . '/mysql/bin/mysqldump.exe', '--defaults-extra-file=' . $options,
                '--port=' . (int)$config->db->port, '--single-transaction', '--routines',
                $config->db->name];
    $process = proc_open($command, [0 => ['file', '/dev/null', 'r'], 1 => ['file', $file, 'w'],
                                    2 => ['pipe', 'w']], $pipes);
    $errors = '';
    $code = 1;
    if (is_resource($process)) {
        $errors = stream_get_contents($pipes[2]);
        fclose($pipes[2]);
        $code = proc_close($process);
    }
    unlink($options);
    if ($code !== 0 || !filesize($file)) {
        @unlink($file);
        return trim($errors) !== '' ? trim($errors) : "the dump tool ended with code $code";
    }
    return '';
}

function copy_tree($from, $to) {
    if (!is_dir($to) && !mkdir($to, 0750, true)) {
        return false;
    }
    $items = new RecursiveIteratorIterator(
        new RecursiveDirectoryIterator($from, FilesystemIterator::SKIP_DOTS),
        RecursiveIteratorIterator::SELF_FIRST);
    foreach ($items as $item) {
        $path = $to . '/' . $items->getSubPathname();
        if ($item->isDir()) {
            if (!is_dir($path) && !mkdir($path, 0750, true)) {
                return false;
            }
        } elseif (!copy($item->getPathname(), $path)) {
            return false;
        }
    }
    return true;
}

$ok = true;
$sqlFile = "$target/{$config->db->name}_$stamp.sql";
$error = backup_database($config, $bundle, $sqlFile);
if ($error === '') {
    echo "Backuping database, successfully saved to $sqlFile\n";
} else {
    // The reason on a line of its own, so that it reads plainly in the
    // panel's log.
    echo "Backuping database failed.\n";
    foreach (preg_split('/\R/', $error) as $line) {
        if (trim($line) !== '') {
            echo 'Reason: ' . trim($line) . "\n";
        }
    }
    $ok = false;
}

$filesDir = "$target/files_$stamp";
$copied = true;
foreach (['www', 'config'] as $folder) {
    $copied = $copied && copy_tree("$product/$folder", "$filesDir/$folder");
}
if ($copied) {
    echo "Backuping files, successfully saved to $filesDir\n";
} else {
    echo "Backuping files failed.\n";
    echo "Reason: cannot copy into $filesDir\n";
    $ok = false;
}
exit($ok ? 0 : 1);
